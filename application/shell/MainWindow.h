// The program's one main window: start-up sequence, docks, actions, menus, tool bars and shutdown.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "shell/ShellView.h"
#include "shell/TiltAxisCommands.h"

class AppInterface;
class DataInspectorWindow;
class KRV3dSettings;
class KRVLogWindow;
class KRVLogger;
class KRVMessageController;
class MRCDataHandler;
class PropertiesArea;
class PropertyWindow;
class QAction;
class QCloseEvent;
class QDockWidget;
class QMdiArea;
class QMenu;
class QProgressDialog;
class QSignalMapper;
class QSplashScreen;
class QToolBar;
class UiInstanceHandler;
class UnitCell;

class MainWindow : public QMainWindow, public ShellView, public TiltAxisCommands {
    Q_OBJECT
public:
    // Builds every part of the shell in its order, each step announced on the splash screen.
    // When gnuplot does not work, quitRequested is set and the window should not be shown.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The workspace background by screen width: below 1050, up to 1249, from 1250 on.
    void setWorkspaceBackground(int screenWidth, int screenHeight);
    // The file below the program's folder that setWorkspaceBackground chooses for the width.
    static QString workspaceBackgroundFile(int screenWidth);

    bool confirmClose();
    bool isQuitRequested() const { return quitRequested; }

    // Enables what a state allows: 1 no data set, 2 a tilt series, 3 a volume.
    void updateActionStatus(int status) override;

    // ShellView
    QMdiArea* centralWorkspace() override { return workspace; }
    DataInspectorWindow* dataInspector() override { return m_dataInspector; }
    UiInstanceHandler* windowHub() override { return uiHandler; }
    CurrentDataSetOwner& currentDataSet() override { return *m_currentDataSet; }
    void DisplayProgress(int value, const QString& label = QString(), int minimum = -1, int maximum = -1) override;
    void hideProgressDialog() override;
    void arrangeInfoWindows() override;
    void updateUiAfterClose(int handle) override;
    void activateAndRaise() override;

    // The dock "Properties Area", the property window inside it, and what it shows.
    QDockWidget* propertiesDock() { return propertyDock; }
    PropertyWindow* propertyWindow() { return m_propertyWindow; }
    // The details of the current data set, built anew.
    void showCurrentDataSetInfo();

    AppInterface* facade() { return appInterface; }
    QProgressDialog* progress() { return progressDialog; }
    KRVLogWindow* logView() { return logWindow; }

    // The tilt-axis commands, on the current data set. The searches return the best angle, the
    // search's own failure value, or -1 when memory ran out.
    void rotateToTiltAxis(double angle);
    float searchTiltAxisManual(double startAngle, double endAngle, double stepSize);
    float searchTiltAxisAutomated(double accuracy, bool in2D);
    // The same on the data set of a handle: what the tilt-axis dialog calls back.
    void makeCurrent(int handle) override;
    void rotateToTiltAxis(int handle, double angle) override;
    float searchTiltAxisManual(int handle, double startAngle, double endAngle, double stepSize) override;
    float searchTiltAxisAutomated(int handle, double accuracy, bool in2D) override;
    void keepWithDataSet(int handle, QWidget* window) override;

signals:
    void cancelActiveProcess();

public slots:
    void ProgessSteps(int steps, const QString& label = QStringLiteral(" "));
    void ProgessUpdate(int value);
    void cancelExecution();

    void aboutQt();
    void mrcHeaderInfoPressed();
    void View2DPressed();
    void ChangeCellParametersPressed();
    void openFindReflexesParameterWidget();
    void openVisualizationsOptionsWidget();
    void calculateCellWithWizard();
    void opendifference();
    void DebugAction();
    void updateWorkspaceMenu();

    // Progress display: hides the dialog; nothing connects or calls it.
    void CloseActiveProgress();

    // Image operations, reconstruction, reflection search and tilt axis on the current data set:
    // each runs one facade operation and reports what went wrong.
    void RebinningCCDlikePressed();
    void DownsamplePressed();
    void HotSpotFilterPressed();
    void SubstractBackgroundPressed();
    void SmoothPressed();
    void ImageCenteringPressed();
    void InterpolatePressed();
    void RotateToTiltAxisPressed();
    void SearchReflexesPressed();
    void reflexSearch3d();
    void SearchReflexesPressedTestVyq();
    // The completion handler of a tilt-axis search: 0.0 counts as failed or cancelled.
    void SearchTiltAxisDone(float result);

    // Cell, reflection and MRC files; analysis, viewer and test commands; logging options, About.
    void SavePressed();
    void LoadCellParametersPressed();
    void SaveCellParametersPressed();
    void saveReflections();
    void saveIndicatedReflections();
    void loadReflections();
    void saveDiffVectors();
    void loadDiffVectors();
    void CalculateCell();
    void IndicateReflexesPressed();
    void View3DPressed();
    void openCellDetectParameterWidget();
    void MaxOverlapPressed();
    void MaxOverlapSpheresPressed();
    void Test3DView();
    void gridPointsAsReflectionsPressed();
    void privateButtonPressed();
    void openLoggingOptionsWidget();
    void about();

public:
    // The ranges of the basic integer types on standard output, as this platform has them.
    static void checkDataTypes();
    // The logging options of this run, which the options dialog edits.
    KRV3dSettings* loggingSettings() { return m_KRV3D_settings; }

    // Opening, saving and closing data sets (MainWindowDataSets.cpp).
public slots:
    void OpenMRCFile();
    void CloseCurrentPressed();
    void CloseCurrentWithoutSavingPressed();
    void UnimplementedAction();
    // "&Exit": ends the program, after the question about unsaved data sets when there are any.
    void ExitPressed();

public:
    // The loader: 1 when the data set got its information window, 0 otherwise.
    int loadMRCFile(QString fileName);
    // The pixel size from a reference MRC file the user chooses; 0.0 when none was obtained.
    float loadReferencePixelSize();

    // The handles of the data sets with unsaved changes, in handle order.
    std::vector<int> unsavedDataSets() const;

private:
    // With data sets unsaved, asks whether to save them all, discard them or stay; true when the
    // program may end (nothing unsaved, all saved, or discarded).
    bool settleUnsavedDataSets();
    // How a command meets the lack of a current data set.
    enum class WithoutDataSet {
        Warned,           // refused; the log warns "No data set open. Please load data set first."
        WarnedNoCurrent,  // refused; the log warns "no current dataset available" (the close commands)
        Explained,        // refused with the box "option disabled" (the cell detection parameters)
        Silent,           // refused without a word
        RunsOnNone,       // not refused: the command runs on handle -1 and its operation says it failed
    };
    // Any kind of data set will do.
    static constexpr int kAnyKind = -1;
    // The one place where a command gets the current data set: its handle (-1 for none with
    // RunsOnNone), or nothing when the command is refused, after the refusal has been said. A data
    // set not of the kind (mrcH type) the command needs is refused with one "Attention" box that
    // names the command and what it needs.
    std::optional<int> dataSetForCommand(const char* command, WithoutDataSet without, int kind = kAnyKind);
    // A volume whose header pixel size is exactly 1.0: offer to take it from a reference file.
    void askForReferencePixelSize(int handle);
    // The two close commands; command names them in the log.
    void closeCurrentDataSet(const char* command, bool withoutSaving);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showSplashMessage(QSplashScreen* splash, const QString& text);
    void createWorkspace();
    void setUpLogWindow();
    void setUpDataInspector();
    void setUpPropertyWindow();
    // A dock titled dockTitle, named after the window title and the suffix; placed in the area
    // with its content and listed in the "&View" menu.
    QDockWidget* newDock(const QString& dockTitle, const QString& nameSuffix, Qt::DockWidgetAreas allowed);
    void placeDock(QDockWidget* dock, QWidget* content, Qt::DockWidgetArea area);
    void checkGnuplot(QWidget* parent);
    void createActions();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void createTMPOutputFolder(QWidget* parent);
    void cleanAndDeleteTMPOutputFolder();
    void readFineCalibration();
    // Disables the actions whose windows and dialogs come with the viewers or the analysis front
    // ends, when those are not installed.
    void disableActionsWithoutService();
    // Connects the actions of the image, reconstruction, reflection-search and tilt-axis commands.
    void connectImageAndAnalysisCommands();

    // The actions of the file, analysis and test commands, the logging options and About.
    void connectFileAndAnalysisActions();
    // A cell file read into the given cell of the data set; false after the failure box.
    bool loadCellInto(int handle, const QString& fileName, int cellNumber);
    // A cell written by the version its name asks for (for ".cell", the chosen filter); false after
    // the failure box.
    bool saveCellAs(const QString& fileName, const QString& chosenFilter, UnitCell* cell);
    // Whether the current data set holds a second cell of its own: neither the registry's placeholder
    // nor a copy of cell 0 (a volume opened again holds its header's cell as both).
    bool hasSecondCell(int handle) const;
    void writeReflections(bool onlyIndexed);
    QAction* newAction(const QString& text, const char* picture = nullptr, const char* shiningPicture = nullptr,
                       const char* shortcut = nullptr, const QString& statusTip = QString());

    // Made first, so that the menus and the highlight follow it before the Properties Area does.
    std::unique_ptr<CurrentDataSetOwner> m_currentDataSet;
    MRCDataHandler* dataHandler = nullptr;
    UiInstanceHandler* uiHandler = nullptr;
    QSplashScreen* splash = nullptr;
    AppInterface* appInterface = nullptr;
    QMdiArea* workspace = nullptr;
    DataInspectorWindow* m_dataInspector = nullptr;
    PropertyWindow* m_propertyWindow = nullptr;
    PropertiesArea* m_propertiesArea = nullptr;
    QDockWidget* inspectorDock = nullptr;
    QDockWidget* propertyDock = nullptr;
    QString title;
    QProgressDialog* progressDialog = nullptr;
    // Since the progress last let the event loop run; invalid before the first time.
    QElapsedTimer sinceEventsProcessed;
    KRVLogger* logger = nullptr;
    KRVMessageController* m_logMessageController = nullptr;
    KRVLogWindow* logWindow = nullptr;
    KRV3dSettings* m_KRV3D_settings = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* dataReductionMenu = nullptr;
    QMenu* functions2dMenu = nullptr;
    QMenu* functions3dMenu = nullptr;
    QMenu* saveAndLoadMenu = nullptr;
    QMenu* testsMenu = nullptr;
    QMenu* workspaceMenu = nullptr;
    QMenu* optionsMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QToolBar* fileToolBar = nullptr;
    QToolBar* dataReductionToolBar = nullptr;
    QToolBar* functions2dToolBar = nullptr;
    QToolBar* functions3dToolBar = nullptr;

    QAction* openAct = nullptr;
    QAction* saveAct = nullptr;
    QAction* openCellAct = nullptr;
    QAction* saveCellAct = nullptr;
    QAction* mrcHeaderAct = nullptr;
    QAction* rebinAct = nullptr;
    QAction* downsampleAct = nullptr;
    QAction* view2DAct = nullptr;
    QAction* substractBackgroundAct = nullptr;
    QAction* smoothAct = nullptr;
    QAction* hotSpotFilterAct = nullptr;
    QAction* centeringAct = nullptr;
    QAction* tiltAxisAct = nullptr;
    QAction* interpolateAct = nullptr;
    QAction* view3DAct = nullptr;
    QAction* cellParametersAct = nullptr;
    QAction* maxOverlapAct = nullptr;
    QAction* maxOverlapSpheresAct = nullptr;
    QAction* peakSearchAct = nullptr;
    QAction* findReflectionsVyqAct = nullptr;
    QAction* cellDeterminationAct = nullptr;
    QAction* peakIntegrationAct = nullptr;
    QAction* cellWizardAct = nullptr;
    QAction* closeCurrentAct = nullptr;
    QAction* closeCurrentWithoutSavingAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* peakSearch2dAct = nullptr;
    QAction* findCellAct = nullptr;
    QAction* formatCAct = nullptr;
    QAction* gridPointsAct = nullptr;
    QAction* saveReflectionsAct = nullptr;
    QAction* saveIndicatedReflectionsAct = nullptr;
    QAction* saveDiffVectorsAct = nullptr;
    QAction* loadReflectionsAct = nullptr;
    QAction* loadDiffVectorsAct = nullptr;
    QAction* indexAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* aboutQtAct = nullptr;
    QAction* cellParameterOptionsAct = nullptr;
    QAction* findReflectionsOptionsAct = nullptr;
    QAction* visualizationOptionsAct = nullptr;
    QAction* loggingOptionsAct = nullptr;
    QAction* test3DViewAct = nullptr;
    QAction* hklViewerAct = nullptr;
    QAction* closeWindowAct = nullptr;
    QAction* closeAllWindowsAct = nullptr;
    QAction* tileAct = nullptr;
    QAction* cascadeAct = nullptr;
    QAction* arrangeIconsAct = nullptr;
    QAction* nextWindowAct = nullptr;
    QAction* previousWindowAct = nullptr;
    QAction* separatorAct = nullptr;

    QSignalMapper* windowMapper = nullptr;
    bool quitRequested = false;
    // The output folder this window made and removes again (the registry keeps the first one).
    QString m_tmpFolder;
};
