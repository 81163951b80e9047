#include "shell/DialogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "shell/MRCDataHandler.h"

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
