// The operations facade: runs the data-set operations of the main window and relays their progress.
#pragma once

#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "krvcore/data/ReflexVector.h"
#include "shell/EvaluationWindow.h"
#include "shell/MRCFileSaver.h"
#include "shell/ViewerServices.h"
#include "tyxcore/progress/TyxProgress.h"

class KRVLogger;
class KRVTiltAxisRefinement;
class MRCDataHandler;
class MRCFileSaver;
struct MRCValueScaling;
class QFileInfo;
class ShellView;
class TyxMRCData;
class TyxMRCFileHandler;
class TyxMRCstemProcessing;
class UiInstanceHandler;
class UnitCell;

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

    // The registered name of a result: a final ".mrc" of the source file's name, in any case, becomes
    // the suffix followed by ".mrc"; any other name gets the suffix and ".mrc" appended, and an ".mrc"
    // inside a folder's name stays. A result is never named as its source.
    static QString resultFileName(const QFileInfo& file, const QString& suffix);

    // Image operations and reconstruction: each makes a new data set from the handle's data set,
    // registers it under the source file's name with the operation's suffix and opens its information
    // window. The new handle, or -1 (no result, or no data set for the handle); InterpolateVolume
    // returns 1 on success and -2 when no volume was reconstructed. The dispatchers act on the current
    // data set and return -3 for a volume. flag is handed to the core step unchanged.
    int SubstractBackground(int handle, const QFileInfo& file, bool flag);
    int Smooth(int handle, const QFileInfo& file, bool flag);
    int CenterShift(int handle, const QFileInfo& file, bool flag);
    int DownsampleImageStack(int handle, const QFileInfo& file, bool flag);
    int RebinImageStack(int handle, const QFileInfo& file, bool flag);
    int RotateToTiltAxis(int handle, const QFileInfo& file, bool flag, double angle);
    int HotSpotFilterImageStack(int handle, const QFileInfo& file);
    int Rebin();
    int Downsample();
    int HotSpotFilter();
    int InterpolateVolume(int handle, const QFileInfo& file);

    // Analyses stored with the data set they ran on. The reflection search and the cell determination
    // run only when their options changed (or the reflections were loaded from a file). The tilt-axis
    // searches return the best angle in degrees, or the core's failure value 777777.75.
    void SearchReflexes(int handle, bool updateViewer);
    void OpenPeakSearchTool(int handle);
    void DetermineCell(int handle);
    float SearchTiltAxisAutomated(int handle, const QFileInfo& file, double accuracy, bool in2D);
    float SearchTiltAxisManual(int handle, const QFileInfo& file, double startAngle, double endAngle,
                               double stepSize);

    // MRC files and the test operations (AppInterfaceMRCFile.cpp).
    // Reads and registers the file as the current data set, equal to its file; the new handle or -1.
    // `scaling`, when given, receives how the reader divided the file's counts to hold them.
    int OpenMRCFile(QString fileName, MRCValueScaling* scaling = nullptr);
    // Writes the data set atomically; true clears its unsaved mark, and the data set is named after
    // the file from then on. False for an unknown handle, and, with an Error naming that data set,
    // for the file of another open data set, which stays as it was.
    bool SaveMRCFile(int handle, QString fileName) override;
    // A reflection search shown in two scene viewers; nothing is stored with the data set.
    void SearchReflexesTest(int handle);
    // The overlap viewer: empty (mode 1) or with the lattice points of cell 0 (any other mode).
    void MaxOverlap(int handle, int mode);
    // 16 x 16 x 16 reflections at the lattice points of cell 0; empty for an unknown handle.
    ReflexVector createLatticeReflexes(int handle);

    // Indexing and the HKL file (AppInterfaceIndexing.cpp). IndicateReflexes first determines the cell
    // of a data set that still has the standard cell, or searches the reflections of one that has
    // none; then it indexes, writes and draws the five evaluation plots and opens the evaluation
    // window. True when the reflections were indexed; false, with the reason in failure, when the
    // data set has no reflections or no cell, the indexing refuses them, or no reflection was indexed.
    // A handle without data set logs an Error and does nothing.
    bool IndicateReflexes(int handle, std::string* failure = nullptr);
    // Writes the indexed reflections and logs the path and the number of records; false when the
    // file could not be written (the writer has said why).
    bool SaveHKLFile(int handle, QString fileName);
    // Whether gnuplot is still drawing the evaluation plots of the last indexing.
    bool drawingEvaluationPlots() const { return evaluationWindow.drawing(); }
    // The number of indexed reflections but the origin; the HKL file holds none when it is 0.
    static std::size_t hklRecordCount(const ReflexVector& reflections);
    // The bin counts of the evaluation plots: half the length of a + b + c, and half the longest of
    // a, b and c, both rounded down.
    static void evaluationBins(const UnitCell& cell, int* binsAll, int* binsOne);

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

    // After a save under another name: the registry, the windows of the data set and the details name it.
    void showSavedName(int handle, const QString& fileName);

    // The common road of the image operations: the core step on the handle's data set, timed and
    // logged, and its result registered with a tilt-series information window.
    struct ImageStep;
    template <typename Step>
    int runImageStep(int handle, const QFileInfo& file, const ImageStep& texts, Step step);
    // Registers a data set read or made (the registry owns it then) under its file name and tells the
    // hub; returns the new handle, or -1 when the registry refused it.
    int registerDataSet(TyxMRCData* data, const QString& name);
    // What the information windows of results save through.
    MRCFileSaver* saver();
    // Shows the progress dialog with the label, busy until the computation announces its steps.
    void showProgress(const QString& label);
    float searchTiltAxis(int handle, const QFileInfo& file, const char* label, const QString& folderSuffix,
                         const std::function<float(KRVTiltAxisRefinement&, TyxMRCData*, const std::string&,
                                                   const std::string&)>& search);

    // The test operations' viewers: the overlap test's, replaced by each of its runs, and the
    // reflection-search test's scenes, kept until the facade goes (a viewer is no QObject child).
    std::unique_ptr<ViewerServices::GrabViewer> grabViewer;
    std::vector<std::unique_ptr<ViewerServices::SceneViewer>> testViewers;
    void showTestScene(const char* name, ReflexVector* reflections, int mode, const char* failure);

    // The one evaluation window, which every indexing run shows its pictures in; while still open
    // it goes with the facade.
    EvaluationWindow evaluationWindow;
};
