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

    // While a hold is on (holds nest), Error and Warning messages still reach the window and the
    // files but open no box: a command that reports its own failure in one box holds them, and
    // takes the first Error's text held as the reason it names.
    void holdBoxes() { ++boxHolds; }
    void releaseBoxes() { boxHolds = boxHolds > 0 ? boxHolds - 1 : 0; }
    QString firstHeldError() const { return heldError; }
    void setFirstHeldError(const QString& text) { heldError = text; }

public slots:
    void distributeLogMessage(const QString& msg, KRV::MessageType msgType = KRV::Normal,
                              KRV::DebugMessageType debugType = KRV::Information);

private:
    // Writes one line, flushed at once; a file that can no longer be written is switched off.
    void writeLine(QFile* file, const QString& line, bool& enabled);
    // The window the Error and Warning boxes open over: the active one, else the log's.
    QWidget* boxParent();

    KRVLogger* logger;
    KRVLoggerObserverInstance* observer;
    KRV3dSettings* settings;
    // The window belongs to its dock, which may go first.
    QPointer<KRVLogWindow> logWindow;
    QFile* logFile;
    QFile* debugFile;
    int boxHolds = 0;
    QString heldError;
};

// Holds the controller's boxes for its lifetime; a null controller holds nothing. Holds nest: an
// inner one keeps its own first Error, which its holder reports, and the outer one's stays.
class HeldMessageBoxes {
public:
    explicit HeldMessageBoxes(KRVMessageController* controller) : controller(controller)
    {
        if (!controller)
            return;
        outerError = controller->firstHeldError();
        controller->setFirstHeldError(QString());
        controller->holdBoxes();
    }
    ~HeldMessageBoxes()
    {
        if (!controller)
            return;
        controller->setFirstHeldError(outerError);
        controller->releaseBoxes();
    }
    HeldMessageBoxes(const HeldMessageBoxes&) = delete;
    HeldMessageBoxes& operator=(const HeldMessageBoxes&) = delete;
    QString firstError() const { return controller ? controller->firstHeldError() : QString(); }

private:
    QPointer<KRVMessageController> controller;
    QString outerError;
};
