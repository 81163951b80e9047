// The operations facade: runs the data-set operations of the main window and relays their progress.
#pragma once

#include <QString>
#include <QThread>

#include <string>

#include "tyxcore/progress/TyxProgress.h"

class KRVLogger;
class MRCDataHandler;
class QFileInfo;
class ShellView;
class TyxMRCFileHandler;
class TyxMRCstemProcessing;
class UiInstanceHandler;

// Fetches data sets by handle from the registry, runs the core's algorithms on them and
// registers or stores their results. It is the progress observer of every computation it
// starts and turns the reports into the signals that drive the main window's progress dialog.
// Derived from QThread for its signals; no thread is ever started.
class AppInterface : public QThread, public TyxProgressObserver {
    Q_OBJECT
public:
    // mainWindow receives the progress signals and sends cancelActiveProcess(); may be null,
    // then nothing is connected. Neither argument is owned.
    AppInterface(ShellView* mainWindow, UiInstanceHandler* uiHandler);
    ~AppInterface() override;
    AppInterface(const AppInterface&) = delete;
    AppInterface& operator=(const AppInterface&) = delete;

    void setSteps(int steps, std::string text) override;
    void updateStep(int step) override;
    // Dropped: a computation's own messages reach the user through the logger.
    void logMessage(const char* text, Tyx::MessageType type) override;

    // The folder beside the file named by its base name, "_" and the suffix, created when
    // missing and tested by writing a file there; its absolute path with a trailing separator,
    // or "" when it cannot be made or written. The working directory is the same afterwards.
    std::string getNewResultFolder(QFileInfo* file, QString suffix);

    // The registered name of a result: every ".mrc" of the source path (folders included)
    // becomes the suffix followed by ".mrc"; a path without ".mrc" stays as it is.
    static QString resultFileName(const QFileInfo& file, const QString& suffix);

signals:
    void signalSetSteps(int steps, const QString& text);
    void signalUpdateStep(int step);

public slots:
    void cancelExecution();

protected:
    void run() override;

private:
    ShellView* mainWindow;
    MRCDataHandler* dataHandler;
    UiInstanceHandler* uiHandler;
    KRVLogger* logger;
    TyxMRCFileHandler* fileHandler;
    TyxMRCstemProcessing* stemProcessing;
};
