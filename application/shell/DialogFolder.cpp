#include "shell/DialogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"

QString dialogStartFolderFor(const QString& dataSetFileName)
{
    // A relative name would be resolved against the working directory, which is the temporary folder.
    const QFileInfo file(dataSetFileName);
    if (!dataSetFileName.isEmpty() && file.isAbsolute() && file.absoluteDir().exists())
        return file.absolutePath();
    return QDir::homePath();
}

std::string productFolderFor(const QString& dataSetFileName)
{
    return QFile::encodeName(dialogStartFolderFor(dataSetFileName)).toStdString();
}

QString dialogStartFolder()
{
    const MRCDataHandler* registry = MRCDataHandler::getInstance();
    const int handle = registry->getCurrentHandle();
    // A released place answers with a placeholder name that is no path: the home folder then.
    return dialogStartFolderFor(registry->getVolumeByHandle(handle) ? registry->getFileName(handle) : QString());
}

QString dialogStartPath(const QString& proposedName)
{
    if (QFileInfo(proposedName).isAbsolute())
        return proposedName;
    return QDir(dialogStartFolder()).filePath(proposedName);
}

QString proposedFileNameFor(const QString& dataSetFileName, const QString& extension, const QString& fallback)
{
    // Built from the file's own name: a dot in a folder's name ("run.2/series") is no extension, and
    // a name without one keeps all of it, so the proposal lies beside the data set either way.
    const int nameStart = dataSetFileName.lastIndexOf(QLatin1Char('/')) + 1;
    const QString name = dataSetFileName.mid(nameStart);
    if (name.isEmpty())
        return fallback;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dataSetFileName.left(nameStart) + (dot > 0 ? name.left(dot) : name) + extension;
}

QString askMRCFileNameToSave(QWidget* parent, const QString& proposal, const QString& dataSetName)
{
    const QString filter = QStringLiteral("MRC tilt series or volume (*.mrc)");
    QString caption = QStringLiteral("Save MRC file");
    if (!dataSetName.isEmpty())
        caption += QStringLiteral(" - ") + dataSetName;
    return prompt::getSuffixedSaveFileName(parent, caption, proposal, filter);
}
