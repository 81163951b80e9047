// The operations facade: runs the data-set operations of the main window and relays their progress.
#pragma once

#include <QString>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include "krvcore/data/ReflexVector.h"
#include "shell/MRCFileSaver.h"
#include "shell/ViewerServices.h"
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
class AppInterface : public QThread, public TyxProgressObserver, public MRCFileSaver {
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

    // MRC files and the test operations (AppInterfaceMRCFile.cpp).
    // Reads and registers the file as the current data set, equal to its file; the new handle or -1.
    int OpenMRCFile(QString fileName);
    // Writes the data set atomically; true clears its unsaved mark. False for an unknown handle.
    bool SaveMRCFile(int handle, QString fileName) override;
    // A reflection search shown in two scene viewers; nothing is stored with the data set.
    void SearchReflexesTest(int handle);
    // The overlap viewer: empty (mode 1) or with the lattice points of cell 0 (any other mode).
    void MaxOverlap(int handle, int mode);
    // 16 x 16 x 16 reflections at the lattice points of cell 0; empty for an unknown handle.
    ReflexVector createLatticeReflexes(int handle);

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

    // The test operations' viewers: the overlap test's, replaced by each of its runs, and the
    // reflection-search test's scenes, kept until the facade goes (a viewer is no QObject child).
    std::unique_ptr<ViewerServices::GrabViewer> grabViewer;
    std::vector<std::unique_ptr<ViewerServices::SceneViewer>> testViewers;
    void showTestScene(const char* name, ReflexVector* reflections, int mode, const char* failure);
};
