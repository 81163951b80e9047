/*
 * Routes each message that the observer emits to the log window, message boxes, two files and the
 * console, as the settings allow. setUpLogging opens the files, registers the observer with the
 * logger and connects its signal to distributeLogMessage, which does the routing. The settings
 * object is shared and also written here: a file that cannot be opened or written has its flag
 * cleared.
 */
#include "shell/KRVMessageController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QtGlobal>

#include <iostream>

#include "shell/KRVLoggerObserverInstance.h"
#include "shell/Prompts.h"

// settings must not be null and must outlive the controller, as it is read for each message.
// logWindow may be null until setLogWindow supplies one.
KRVMessageController::KRVMessageController(KRV3dSettings* settings, KRVLogWindow* logWindow)
    : QWidget(nullptr),
      logger(nullptr),
      observer(nullptr),
      settings(settings),
      logWindow(logWindow),
      logFile(nullptr),
      debugFile(nullptr)
{
    std::cout << "  >> constructor KRVMessageController" << std::endl;
    setUpLogging();
    std::cout << "  << constructor KRVMessageController" << std::endl;
}

KRVMessageController::~KRVMessageController()
{
    std::cout << "  >> destructor KRVMessageController" << std::endl;
    if (logFile) {
        logFile->close();
        delete logFile;
        logFile = nullptr;
    }
    if (debugFile) {
        debugFile->close();
        delete debugFile;
        debugFile = nullptr;
    }
    // The observer is taken off the logger before it is deleted, so that no message is sent to a
    // dead object.
    if (logger)
        logger->registerObserver(nullptr);
    delete observer;
    observer = nullptr;
    std::cout << "  << destructor KRVMessageController" << std::endl;
}

// Null is allowed and ends the output to the window and, with it, the boxes.
void KRVMessageController::setLogWindow(KRVLogWindow* window)
{
    logWindow = window;
}

void KRVMessageController::setUpLogging()
{
    std::cout << "   >> KRVMessageController::setUpLogging()" << std::endl;
    // A second set-up replaces the files of the first instead of losing them.
    for (QFile** file : {&logFile, &debugFile}) {
        // On the first set-up both pointers are null, for which delete does nothing; later the
        // QFile destructor closes the old file.
        delete *file;
        *file = nullptr;
    }
    if (!QDir("log").exists()) {
        qWarning("ERROR: Cannot find the \"/log\" directory");
        settings->logToFile = false;
    } else {
        logFile = new QFile(QString::fromStdString("log/" + settings->logFileName));
        // A QFile that failed to open stays allocated. writeLine tests isOpen, so it is skipped
        // even if its flag is set again later.
        if (!logFile->open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
            qWarning("ERROR: Cannot create the logfile %s", qPrintable(logFile->fileName()));
            settings->logToFile = false;
        }
        debugFile = new QFile(QString::fromStdString("log/" + settings->debugLogFileName));
        if (!debugFile->open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
            qWarning("ERROR: Cannot create the debug logfile %s", qPrintable(debugFile->fileName()));
            settings->logToDebugFile = false;
        }
    }
    logger = KRVLogger::getInstance();
    // A later set-up keeps the same observer, which lets Qt::UniqueConnection below recognise the
    // existing connection; a second one would deliver each message twice.
    if (!observer)
        observer = new KRVLoggerObserverInstance();
    logger->registerObserver(observer);
    connect(observer,
            qOverload<const QString&, KRV::MessageType, KRV::DebugMessageType>(&KRVLoggerObserverInstance::broadcastLog),
            this, &KRVMessageController::distributeLogMessage, Qt::UniqueConnection);
    std::cout << "  << KRVMessageController::setUpLogging()" << std::endl;
}

namespace {
// The prefix of the non-debug types; `unknown` for a value outside the enumeration.
QString typePrefix(KRV::MessageType type, const char* unknown)
{
    switch (type) {
    case KRV::Normal:
        return "NORMAL: ";
    case KRV::Important:
        return "IMPORTANT: ";
    case KRV::Critical:
        return "CRITICAL: ";
    case KRV::Error:
        return "ERROR: ";
    case KRV::Warning:
        return "WARNING: ";
    case KRV::Debug:
        break;
    }
    return QString::fromLatin1(unknown);
}
}  // namespace

// A Debug message gives an empty string, which writeLine skips. A Warning "disk full" gives
// "WARNING: disk full" and a line end.
QString KRVMessageController::logFileLine(const QString& msg, KRV::MessageType msgType)
{
    if (msgType == KRV::Debug)
        return QString();
    return typePrefix(msgType, "TYPE UNKOWN - SHOULD NOT HAPPEN: ") + msg + "\n";
}

QString KRVMessageController::debugFileLine(const QString& msg, KRV::MessageType msgType,
                                            KRV::DebugMessageType debugType)
{
    if (msgType != KRV::Debug)
        return typePrefix(msgType, "MESSAGE TYPE UNKOWN - SHOULD NOT HAPPEN: ") + msg + "\n";
    QString prefix;
    switch (debugType) {
    case KRV::ObjectControl:
        prefix = "DEBUG:ObjectControl: ";
        break;
    case KRV::MethodControl:
        prefix = "DEBUG:MethodControl: ";
        break;
    // Loop messages are kept out of the debug file: the empty string makes writeLine return early.
    case KRV::LoopControl:
        return QString();
    case KRV::Test_misc:
        prefix = "DEBUG:Test_misc: ";
        break;
    case KRV::Gui_Interaction:
        prefix = "DEBUG:Gui_Interaction: ";
        break;
    case KRV::Information:
        prefix = "DEBUG:Information: ";
        break;
    default:
        prefix = "UNKOWN KRV::DebugMessageType - SHOULD NOT HAPPEN: ";
        break;
    }
    return prefix + msg + "\n";
}

// enabled refers to the flag in the settings, so clearing it after a failure stops
// distributeLogMessage from trying this file again.
void KRVMessageController::writeLine(QFile* file, const QString& line, bool& enabled)
{
    if (line.isEmpty() || !file || !file->isOpen())
        return;
    bool written;
    {
        // Without the codec a Qt 5 stream would write in the locale's encoding. The block ends the
        // stream before the file itself is flushed and judged.
        QTextStream stream(file);
        stream.setCodec("UTF-8");
        stream << line;
        stream.flush();
        written = stream.status() == QTextStream::Ok;
    }
    // The flush stands first in the condition, so that it runs even when the stream has already
    // failed.
    written = file->flush() && written && file->error() == QFileDevice::NoError;
    if (!written) {
        qWarning("ERROR: Cannot write the logfile %s", qPrintable(file->fileName()));
        enabled = false;
    }
}

QWidget* KRVMessageController::boxParent()
{
    // Qt centres a box on its parent's window and the window manager keeps it above that window;
    // this controller is never shown, so a box under it opened in the screen's corner.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // window() climbs from the log view to the top-level widget that holds it. The QPointer reads
    // as null once the view is destroyed.
    if (logWindow)
        return logWindow->window();
    return this;
}

// The outputs are tested one by one, so a message can reach several. Boxes depend on the window
// output: with logToWindow off or no window set, an Error opens none.
void KRVMessageController::distributeLogMessage(const QString& msg, KRV::MessageType msgType,
                                                KRV::DebugMessageType debugType)
{
    // The first non-empty Error text of a hold is kept, whichever outputs are on.
    if (boxHolds > 0 && msgType == KRV::Error && heldError.isEmpty())
        heldError = msg;
    if (settings->logToWindow && logWindow) {
        switch (msgType) {
        case KRV::Error:
            // The box opens before this message is written, so messages handled while it is open
            // appear ahead of it in the window and the files.
            if (boxHolds == 0)
                prompt::critical(boxParent(), "Error", msg, QMessageBox::Ok);
            break;
        case KRV::Warning:
            if (settings->warningAsMessageBox && boxHolds == 0)
                prompt::information(boxParent(), "Warning", msg, QMessageBox::Ok);
            break;
        default:
            break;
        }
        // A nested message may have closed the window's dock meanwhile.
        if (msgType != KRV::Debug && logWindow)
            logWindow->appendMessage(msg, msgType, debugType);
    }
    if (settings->logToFile)
        writeLine(logFile, logFileLine(msg, msgType), settings->logToFile);
    if (settings->logToDebugFile)
        writeLine(debugFile, debugFileLine(msg, msgType, debugType), settings->logToDebugFile);
    // Debug messages also need the bit of their type: mask 5 has bits 0 and 2 set and lets types 0
    // and 2 through.
    if (settings->logToConsole &&
        (msgType != KRV::Debug || KRV3dSettings::isBitSet(static_cast<int>(debugType), settings->debugTypeMask)))
        std::cout << msg.toUtf8().constData() << std::endl;
}
