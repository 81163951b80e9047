// The log routing: sends each logged message to the log window, message boxes, log files and console.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "krvcore/data/KRVLogger.h"
#include "shell/KRV3dSettings.h"
#include "shell/KRVLogWindow.h"

class QFile;
class KRVLoggerObserverInstance;

// Never shown; it parents the message boxes. The log files are opened in the folder "log" below
// the working directory at construction; without that folder no file is written.
class KRVMessageController : public QWidget {
    Q_OBJECT
public:
    KRVMessageController(KRV3dSettings* settings, KRVLogWindow* logWindow);
    ~KRVMessageController() override;

    // From then on messages reach the window.
    void setLogWindow(KRVLogWindow* window);
    void setUpLogging();

    // The line a file gets for a message, or an empty string when that file gets none.
    static QString logFileLine(const QString& msg, KRV::MessageType msgType);
    static QString debugFileLine(const QString& msg, KRV::MessageType msgType, KRV::DebugMessageType debugType);

public slots:
    void distributeLogMessage(const QString& msg, KRV::MessageType msgType = KRV::Normal,
                              KRV::DebugMessageType debugType = KRV::Information);

private:
    // Writes one line, flushed at once; a file that can no longer be written is switched off.
    void writeLine(QFile* file, const QString& line, bool& enabled);

    KRVLogger* logger;
    KRVLoggerObserverInstance* observer;
    KRV3dSettings* settings;
    // The window belongs to its dock, which may go first.
    QPointer<KRVLogWindow> logWindow;
    QFile* logFile;
    QFile* debugFile;
};
