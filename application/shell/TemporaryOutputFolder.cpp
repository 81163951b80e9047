/*
 * Gives a run a folder of its own as working directory and clears it away at the end. Creation
 * moves the process into the new folder, or into the program's folder if none could be made, and
 * probes it for writing. The cleanup has to be given the returned path unchanged: it compares that
 * text with the program's folder to decide whether to delete.
 */
#include "shell/TemporaryOutputFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "krvcore/data/KRVLogger.h"
#include "shell/Prompts.h"

namespace {

void log(const QString& text, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    KRVLogger::getInstance()->log(text.toStdString(), type, debugType);
}

// Whether a file can be created, closed and removed again in the working directory.
bool canWriteHere()
{
    // A relative name, so the probe tests whatever the working directory is at the call; the
    // caller has to switch to the folder first.
    QFile probe(QStringLiteral("testfile.txt"));
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return probe.exists() && probe.remove();
}

}  // namespace

QString makePrivateTemporaryFolder(const QString& prefix)
{
    // Qt answers "" for a TMPDIR that does not exist; a template made from that would land in "/".
    const QString base = QDir::tempPath();
    if (base.isEmpty())
        return QString();
    QTemporaryDir created(base + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!created.isValid())
        return QString();
    // Without this the folder would be deleted as `created` goes out of scope, before the caller
    // gets to use its path.
    created.setAutoRemove(false);
    return created.path();
}

QString createTemporaryOutputFolder(QWidget* parent)
{
    // One folder per run: concurrent runs never share, and so never delete each other's files.
    const QString created = makePrivateTemporaryFolder(QStringLiteral("KRV3D-run-"));
    QString path;
    if (!created.isEmpty()) {
        path = created + QLatin1Char('/');
    } else {
        prompt::warning(parent, QStringLiteral("No permission"),
                        QStringLiteral("Can't create tmp folder.\nPlease contact the administrator.\n"),
                        QMessageBox::Ok);
        // No slash is added here: the cleanup recognises the fallback by plain text equality with
        // this same path.
        path = QCoreApplication::applicationDirPath();
    }
    QDir::setCurrent(path);
    if (!canWriteHere()) {
        prompt::warning(parent, QStringLiteral("No permission"),
                        QStringLiteral("Can't read/write in tmp folder.\nPlease contact the administrator.\n"),
                        QMessageBox::Ok);
    }
    return path;
}

void cleanAndDeleteTemporaryOutputFolder(const QString& folder)
{
    log(QStringLiteral(">> cleanAndDeleteTMPOutputFolder"), KRV::Debug, KRV::ObjectControl);
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!QDir::setCurrent(programFolder))
        log(QStringLiteral("Can't switch back from tmp folder to application dir."), KRV::Warning,
            KRV::Information);
    log(folder, KRV::Debug, KRV::Information);
    log(programFolder, KRV::Debug, KRV::Information);

    if (programFolder != folder) {
        QDir dir(folder);
        const QFileInfoList files =
            dir.entryInfoList(QDir::Files | QDir::Readable | QDir::Writable, QDir::Unsorted);
        log(QStringLiteral("file count in tmp folder: %1").arg(files.size()), KRV::Debug, KRV::Information);
        for (const QFileInfo& file : files) {
            log(file.fileName(), KRV::Normal, KRV::Information);
            if (!dir.remove(file.fileName()))
                log(QStringLiteral("Can't remove file."), KRV::Warning, KRV::Information);
        }
        // Removes an empty folder only: a subfolder or a hidden file passed over above makes this
        // fail, and the folder stays, with a warning in the log.
        if (!dir.rmdir(folder))
            log(QStringLiteral("Can't remove tmp folder."), KRV::Warning, KRV::Information);
    } else {
        log(QStringLiteral("QApplication::applicationDirPath() == tmpFolder"), KRV::Warning, KRV::Information);
    }
    log(QStringLiteral("<< cleanAndDeleteTMPOutputFolder"), KRV::Debug, KRV::ObjectControl);
}
