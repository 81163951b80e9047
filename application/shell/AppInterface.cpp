#include "shell/AppInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "shell/MRCDataHandler.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"

AppInterface::AppInterface(ShellView* mainWindow, UiInstanceHandler* uiHandler)
    : QThread(nullptr),
      TyxProgressObserver(),
      mainWindow(mainWindow),
      dataHandler(nullptr),
      uiHandler(uiHandler),
      logger(KRVLogger::getInstance()),
      fileHandler(nullptr),
      stemProcessing(nullptr)
{
    logger->log(">> constructor AppInterface", KRV::Debug, KRV::ObjectControl);
    dataHandler = MRCDataHandler::getInstance();

    logger->log(" create instances of TyxCore classes", KRV::Debug, KRV::Information);
    fileHandler = new TyxMRCFileHandler();
    stemProcessing = new TyxMRCstemProcessing();

    logger->log(" and register oberservers to display their progress", KRV::Debug, KRV::Information);
    fileHandler->registerObserver(this);
    stemProcessing->registerObserver(this);

    logger->log(" connect signals and slots ( Progress Observer) ...", KRV::Debug, KRV::Information);
    // The window is reached through its interface; its slots and its signal by their Qt names.
    if (QObject* window = dynamic_cast<QObject*>(mainWindow)) {
        connect(this, SIGNAL(signalSetSteps(int, const QString&)), window, SLOT(ProgessSteps(int, const QString&)));
        connect(this, SIGNAL(signalUpdateStep(int)), window, SLOT(ProgessUpdate(int)));
        connect(window, SIGNAL(cancelActiveProcess()), this, SLOT(cancelExecution()));
    }
    // gnuplot drawing the evaluation of a data set that was closed meanwhile has nothing to show.
    if (uiHandler)
        connect(uiHandler, &UiInstanceHandler::volumeReleased, this,
                [this](unsigned int handle) { evaluationWindow.endRunsOf(int(handle)); });
    logger->log("<< constructor AppInterface", KRV::Debug, KRV::ObjectControl);
}

AppInterface::~AppInterface()
{
    logger->log(">> destructor AppInterface", KRV::Debug, KRV::ObjectControl);
    delete fileHandler;
    fileHandler = nullptr;
    delete stemProcessing;
    stemProcessing = nullptr;
    logger->log("<< destructor AppInterface", KRV::Debug, KRV::ObjectControl);
}

void AppInterface::setSteps(int steps, std::string text)
{
    m_steps = steps;
    emit signalSetSteps(steps, QString::fromStdString(text));
}

void AppInterface::updateStep(int step)
{
    emit signalUpdateStep(step);
}

void AppInterface::logMessage(const char* /*text*/, Tyx::MessageType /*type*/) {}

void AppInterface::cancelExecution()
{
    logger->log("cancelExecution ...", KRV::Normal, KRV::Information);
    m_canceled = true;
}

void AppInterface::run()
{
    logger->log("AppInterface run()", KRV::Normal, KRV::Information);
}

QString AppInterface::resultFileName(const QFileInfo& file, const QString& suffix)
{
    // Only the file's own final ".mrc", in any case, gives way to the suffix: a folder keeps its name,
    // and a name without that ending gets the suffix appended, so that a result is never named as its
    // source and its save never proposes the source's file.
    const QString extension = QStringLiteral(".mrc");
    const QString name = file.filePath();
    const bool ends = name.endsWith(extension, Qt::CaseInsensitive);
    return (ends ? name.left(name.size() - extension.size()) : name) + suffix + extension;
}

std::string AppInterface::getNewResultFolder(QFileInfo* file, QString suffix)
{
    if (!file) {
        logger->log("AppInterface::getNewResultFolder: no file given", KRV::Error, KRV::Information);
        return "";
    }
    QDir dir = file->dir();
    const QString name = file->baseName() + QLatin1Char('_') + suffix;
    if (!dir.exists(name))
        dir.mkdir(name);
    const bool changed = dir.cd(name);
    const bool readable = changed && dir.isReadable();
    if (!changed || !readable) {
        logger->log(std::string("AppInterface::getNewResultFolder: Create and move to new folder failed!!") +
                        " cd cmd: " + (changed ? "1" : "0") + " readable: " + (readable ? "1" : "0"),
                    KRV::Error, KRV::Information);
        return "";
    }

    // The probe is named by its full path, so the working directory never has to change.
    QFile probe(dir.absoluteFilePath(QStringLiteral("testfile.txt")));
    bool written = probe.open(QIODevice::ReadWrite);
    if (written) {
        probe.close();
        written = probe.exists() && probe.remove();
    }
    if (!written) {
        logger->log("test file creation failed!", KRV::Error, KRV::Information);
        return "";
    }
    logger->log("test file testfile.txt created and deleted", KRV::Debug, KRV::Information);

    const std::string result = (dir.absolutePath() + QDir::separator()).toStdString();
    logger->log(" newPath.toStdString(): " + result, KRV::Debug, KRV::Information);
    return result;
}
