/*
 * Builds the application's main window step by step behind a splash screen, connects its commands
 * and takes everything down again in a fixed order. One set of actions is shared by menus and tool
 * bars; the kind of the current data set and the installed services decide which of them are
 * enabled. A command typically asks dataSetForCommand for a handle and passes it on to the
 * properties area, the viewer handler or a service. Each construction step relies on members set
 * by earlier ones, so the steps cannot be reordered freely.
 */
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QSignalMapper>
#include <QSplashScreen>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>

#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "krvcore/data/FineCalibrationImport.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/KRVVersion.h"
#include "krvcore/data/Parameter.h"
#include "shell/AnalysisServices.h"
#include "shell/AppInterface.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DataInspectorWindow.h"
#include "shell/GnuplotSelfTest.h"
#include "shell/KRV3dSettings.h"
#include "shell/KRVLogWindow.h"
#include "shell/KRVMessageController.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "shell/PropertiesArea.h"
#include "shell/PropertyWindow.h"
#include "shell/TemporaryOutputFolder.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"
#include "shell/ShowOnTop.h"

namespace {

// Part of the window title and, through it, of the object names of the window and its docks: a new
// number changes all of these.
constexpr int kBuildNumber = 2433;

// Bridges Qt strings to the logger, which takes a std::string; toStdString encodes the text as
// UTF-8.
void logLine(KRVLogger* logger, const QString& text, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    logger->log(text.toStdString(), type, debugType);
}

}  // namespace

// The order follows the dependencies: the actions connect to the workspace, menus and tool bars
// place the actions, the docks add entries to the View menu, and the properties area takes the
// viewer handler. The splash screen serves as parent for the prompts on the way and is deleted
// before the constructor ends, so nothing may keep a pointer to it.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_currentDataSet(std::make_unique<CurrentDataSetOwner>())
{
    // The menus act on the current data set, and the data inspector highlights its window.
    connect(m_currentDataSet.get(), &CurrentDataSetOwner::changed, this,
            [this](int handle) { showCurrentDataSet(*this, handle); });
    connect(m_currentDataSet.get(), &CurrentDataSetOwner::shownAgain, this,
            [this](int handle) { highlightInfoWindow(*this, handle); });
    // The icons are compiled into the static shell library; this reference keeps them linked in.
    Q_INIT_RESOURCE(krv3d);

    title = QStringLiteral("KRV 3D Analysis ") + QString::fromLatin1(KRV::kLibraryVersion) +
            QStringLiteral(" build ") + QString::number(kBuildNumber);
    setObjectName(title);
    setWindowTitle(title);

    // The splash picture is read from the img folder beside the executable, unlike the icons,
    // whose ":/img" paths lead into the compiled-in resource.
    const QString programFolder = QCoreApplication::applicationDirPath();
    splash = new QSplashScreen(QPixmap(programFolder + QStringLiteral("/img/splash_KRV3D.png")), Qt::WindowFlags());
    splash->setWindowFlags(Qt::WindowStaysOnTopHint);
    splash->show();

    showSplashMessage(splash, QStringLiteral("Loading workspace"));
    createWorkspace();

    showSplashMessage(splash, QStringLiteral("Initiating settings"));
    windowMapper = new QSignalMapper(this);
    // The mapper hands over a plain widget. One that is no sub window casts to null, and
    // setActiveSubWindow(nullptr) leaves no sub window active.
    connect(windowMapper, &QSignalMapper::mappedWidget, this,
            [this](QWidget* window) { workspace->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window)); });
    m_KRV3D_settings = new KRV3dSettings();

    showSplashMessage(splash, QStringLiteral("Init logging infrastructure"));
    // The controller is given the settings object, so the settings have to exist first; the
    // destructor deletes the two in the opposite order.
    m_logMessageController = new KRVMessageController(m_KRV3D_settings, nullptr);
    // Must be set before checkGnuplot and setUpLogWindow, which both write through this member.
    logger = KRVLogger::getInstance();

    showSplashMessage(splash, QStringLiteral("Check for gnuplot (external program)"));
    checkGnuplot(splash);

    showSplashMessage(splash, QStringLiteral("Check system data types"));
    checkDataTypes();

    showSplashMessage(splash, QStringLiteral("Loading actions"));
    // Needs the workspace, because the window commands are connected directly to its slots; the
    // two steps that follow need the actions made here.
    createActions();
    showSplashMessage(splash, QStringLiteral("Loading menubar"));
    createMenus();
    showSplashMessage(splash, QStringLiteral("Loading tool bars"));
    createToolBars();
    showSplashMessage(splash, QStringLiteral("Loading status bar"));
    createStatusBar();

    showSplashMessage(splash, QStringLiteral("Loading KRVLogWindow"));
    // Possible only after createMenus, because placeDock adds the dock's toggle entry to viewMenu.
    setUpLogWindow();
    m_logMessageController->setLogWindow(logWindow);

    // From here on each step is also written to the log.
    const auto step = [this](const QString& text) {
        showSplashMessage(splash, text);
        logLine(logger, text + QStringLiteral(" ..."), KRV::Normal, KRV::Information);
    };

    step(QStringLiteral("Initiating data handler"));
    dataHandler = MRCDataHandler::getInstance();

    step(QStringLiteral("Initiating user interface instance handler"));
    uiHandler = new UiInstanceHandler(this);

    step(QStringLiteral("Initiating application interface"));
    appInterface = new AppInterface(this, uiHandler);
    // Status 1 stands for no data set and switches off the commands that need one. The call uses
    // actions, menus and tool bars alike, so all three creation steps must lie behind it.
    updateActionStatus(1);

    step(QStringLiteral("Loading data inspector"));
    setUpDataInspector();

    step(QStringLiteral("Loading property window"));
    setUpPropertyWindow();
    // Has to follow setUpPropertyWindow, which creates hklViewerAct, one of the actions this may
    // disable.
    disableActionsWithoutService();

    step(QStringLiteral("Create temporary output folder"));
    // Needs dataHandler, to which the folder's path is passed.
    createTMPOutputFolder(splash);

    step(QStringLiteral("Loading progress bar"));
    // A null cancel text gives the dialog no cancel button. The range 0 to 100 lets progress be
    // given as a percentage.
    progressDialog = new QProgressDialog(QStringLiteral("Executing"), QString(), 0, 100, this, Qt::WindowFlags());
    progressDialog->setModal(true);
    // In milliseconds: an operation that Qt expects to finish within two seconds does not make the
    // dialog appear.
    progressDialog->setMinimumDuration(2000);
    // The dialog would show itself once the minimum duration has passed since its construction
    // and block the window at start; reset() stops that until an operation shows it.
    progressDialog->reset();

    // finish() would wait for the main window, which main shows only after construction.
    splash->close();
    delete splash;
    splash = nullptr;

    readFineCalibration();
    logger->log("<< constructor MainWindow", KRV::Debug, KRV::ObjectControl);
}

// Child widgets left to Qt are deleted in the base class destructor, when members such as
// m_currentDataSet are already gone. The windows that release data sets are therefore deleted here
// by hand. The inspector's pointer is set to null before its deletion begins, so code that runs
// meanwhile finds null and not a window half destroyed.
MainWindow::~MainWindow()
{
    logger->log(">> destructor MainWindow", KRV::Debug, KRV::ObjectControl);
    progressDialog->close();
    delete progressDialog;
    progressDialog = nullptr;

    // The information windows go with the inspector and release their data sets while the hub lives;
    // the current data set they leave has no window left to highlight.
    delete std::exchange(m_dataInspector, nullptr);
    // Takes the remaining sub windows with it while appInterface and uiHandler still exist; those
    // two follow below.
    delete workspace;
    workspace = nullptr;
    setCentralWidget(nullptr);

    logger->log("delete appInterface ...", KRV::Debug, KRV::ObjectControl);
    delete appInterface;
    appInterface = nullptr;

    logger->log("delete uiHandler ...", KRV::Debug, KRV::ObjectControl);
    delete uiHandler;
    uiHandler = nullptr;

    logger->log("clean up and delete temporary  folder ...", KRV::Debug, KRV::Information);
    // Comes after the workspace's windows and appInterface are deleted, so none of them can still
    // be using the folder's files.
    cleanAndDeleteTMPOutputFolder();

    logger->log("delete m_logMessageController ...", KRV::Debug, KRV::Information);
    delete m_logMessageController;
    m_logMessageController = nullptr;

    // Dropped: the controller has unregistered the logger's only observer.
    logger->log("delete m_KRV3D_settings ...", KRV::Debug, KRV::Information);
    delete m_KRV3D_settings;
    m_KRV3D_settings = nullptr;

    // The Properties Area goes with its window.
    delete m_propertyWindow;
    m_propertyWindow = nullptr;
    m_propertiesArea = nullptr;
    logger->log("<< destructor MainWindow", KRV::Debug, KRV::ObjectControl);
}

// The constructor does not return to an event loop between its steps, so pending events are
// processed here; otherwise the splash screen would not repaint. Other waiting events are
// delivered too, which means that handlers can run while the window is only partly built.
void MainWindow::showSplashMessage(QSplashScreen* splashScreen, const QString& text)
{
    splashScreen->showMessage(text, Qt::AlignLeft, Qt::black);
    QCoreApplication::processEvents();
}

// Picks the picture by screen width alone: 1049 gives the 800 pixel picture, 1050 to 1249 the 1024
// pixel one, and 1250 or more the 1280 pixel one. The path starts with a slash because the caller
// appends it to the program folder.
QString MainWindow::workspaceBackgroundFile(int screenWidth)
{
    if (screenWidth < 1050)
        return QStringLiteral("/img/back_800x591.png");
    if (screenWidth < 1250)
        return QStringLiteral("/img/back_1024x756.png");
    return QStringLiteral("/img/back_1280x945.png");
}

void MainWindow::setWorkspaceBackground(int screenWidth, int /*screenHeight*/)
{
    const QPixmap picture(QCoreApplication::applicationDirPath() + workspaceBackgroundFile(screenWidth));
    // The yellow has no effect on a colour picture: Qt uses a texture brush's colour only when the
    // picture is a one-bit bitmap.
    workspace->setBackground(QBrush(Qt::yellow, picture));
}

void MainWindow::createWorkspace()
{
    workspace = new QMdiArea(this);
    setCentralWidget(workspace);
    workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Creates a dock without attaching it; placeDock does that once the content exists. The suffix
// makes the object name unique, and QMainWindow tells docks apart by that name when it saves or
// restores a layout.
QDockWidget* MainWindow::newDock(const QString& dockTitle, const QString& nameSuffix, Qt::DockWidgetAreas allowed)
{
    QDockWidget* dock = new QDockWidget(dockTitle, this, Qt::WindowFlags());
    dock->setObjectName(title + nameSuffix);
    dock->setAllowedAreas(allowed);
    return dock;
}

// The dock becomes the content's parent and so its owner. The View menu lists the toggle entries
// in the order of these calls: log, data inspector, properties area.
void MainWindow::placeDock(QDockWidget* dock, QWidget* content, Qt::DockWidgetArea area)
{
    dock->setWidget(content);
    addDockWidget(area, dock);
    viewMenu->addAction(dock->toggleViewAction());
}

void MainWindow::setUpLogWindow()
{
    logger->log("   >> MainWindow::setUpLogWindow() ", KRV::Debug, KRV::MethodControl);
    QDockWidget* dock = newDock(QStringLiteral("Log"), QStringLiteral("LogDock"),
                                Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    logWindow = new KRVLogWindow(dock);
    // Written straight to the window because the message controller learns of it only after this
    // method has returned; a line sent through the logger now would not reach the window by that
    // route.
    logWindow->appendMessage(QStringLiteral("Ready..."), KRV::Normal, KRV::Information);
    placeDock(dock, logWindow, Qt::BottomDockWidgetArea);
    logger->log("   << MainWindow::setUpLogWindow()", KRV::Debug, KRV::MethodControl);
}

void MainWindow::setUpDataInspector()
{
    inspectorDock = newDock(QStringLiteral("Data Inspector"), QStringLiteral("InspectorDock"),
                            Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_dataInspector = new DataInspectorWindow(this);
    placeDock(inspectorDock, m_dataInspector, Qt::LeftDockWidgetArea);
}

void MainWindow::setUpPropertyWindow()
{
    propertyDock = newDock(QStringLiteral("Properties Area"), QStringLiteral("PropertyWindowDock"),
                           Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_propertyWindow = new PropertyWindow(this);
    placeDock(propertyDock, m_propertyWindow, Qt::RightDockWidgetArea);
    propertyDock->hide();
    // Receives the dock as well as the window inside it, and the viewer handler, so uiHandler must
    // have been created by now.
    m_propertiesArea = new PropertiesArea(propertyDock, m_propertyWindow, uiHandler, currentDataSet());
    viewMenu->addSeparator();
    // Created here and not in createActions, the entry lands at the end of the View menu, below
    // the dock toggles.
    hklViewerAct = newAction(QStringLiteral("HKL Viewer"));
    connect(hklViewerAct, &QAction::triggered, this, &MainWindow::opendifference);
    viewMenu->addAction(hklViewerAct);
}

// A failed test does not stop anything here: after the message it only sets quitRequested, and the
// constructor carries on building the window. Code added to later steps must therefore work in a
// window that is about to be given up.
void MainWindow::checkGnuplot(QWidget* parent)
{
    logger->log("check gnuplot installation ...", KRV::Normal, KRV::Information);
    if (gnuplotSelfTest()) {
        logger->log(" ... ok.", KRV::Normal, KRV::Information);
        return;
    }
    logger->log(" ...  failed!", KRV::Normal, KRV::Information);
    const QStringList lines = {
        QStringLiteral("Sorry,"),
        QStringLiteral("The GNUPLOT program could not be found on your system."),
        QStringLiteral("It is required to use all features of the KRV3D program."),
        QStringLiteral("Please check your installation. You can download Gnuplot from"),
        QStringLiteral("   http://www.gnuplot.info/download.html "),
        QStringLiteral("and you must set up the path to the executables correctly."),
    };
    prompt::critical(parent, QStringLiteral("Gnuplot"), lines.join(QLatin1Char('\n')), QMessageBox::Ok);
    logger->log(" -> quit KRV3D", KRV::Normal, KRV::Information);
    quitRequested = true;
}

void MainWindow::createTMPOutputFolder(QWidget* parent)
{
    // The path is kept in two places: in m_tmpFolder for the clean-up in the destructor, and in
    // the registry, where getTmpFolder hands it out. The registry keeps the first path it is
    // given.
    m_tmpFolder = createTemporaryOutputFolder(parent);
    dataHandler->setTmpFolder(m_tmpFolder);
}

void MainWindow::cleanAndDeleteTMPOutputFolder()
{
    cleanAndDeleteTemporaryOutputFolder(m_tmpFolder);
}

// Reads the table beside the executable with three possible outcomes: rows, which go to the
// registry; no rows from a table that is merely empty, which is a normal message; or no rows for
// another reason, which is a warning. The program goes on in each case.
void MainWindow::readFineCalibration()
{
    int count = 0;
    const QString fileName = QCoreApplication::applicationDirPath() + QStringLiteral("/fineCalibration.txt");
    bool empty = false;
    // encodeName turns the path into the system's file name encoding, because the importer takes a
    // plain byte string; this matters for folders with characters outside ASCII.
    double** rows =
        FineCalibrationImport::initFineCalibration(QFile::encodeName(fileName).toStdString(), &count, &empty);
    dataHandler->setFineCalibrationEmpty(empty);
    // Tested before the plain null check: an empty table also gives null rows and would otherwise
    // be reported as a failure.
    if (!rows && empty) {
        logger->log("The fine-calibration table fineCalibration.txt holds no rows: the pixel sizes in the data sets' "
                    "headers are used.",
                    KRV::Normal, KRV::Information);
        return;
    }
    if (!rows) {
        logger->log("Fine calibration doesn't work.", KRV::Warning, KRV::Information);
        return;
    }
    dataHandler->setFineCalibration(rows, count);
    // The registry has copied the values, so the arrays still belong to this method: first each
    // row is freed, then the table of row pointers.
    for (int i = 0; i < count; ++i)
        delete[] rows[i];
    delete[] rows;
}

// The main window is the parent and so the owner of each action. Null or empty arguments are left
// out, so an action can consist of its text alone; the caller connects it and places it in menus.
QAction* MainWindow::newAction(const QString& text, const char* picture, const char* shiningPicture,
                               const char* shortcut, const QString& statusTip)
{
    QAction* action = new QAction(text, this);
    if (picture) {
        QIcon icon(QString::fromLatin1(picture));
        // The second picture is used in the icon's Active mode, which Qt typically shows while the
        // mouse is over the button. It counts only together with a first picture, since the test
        // lies inside that branch.
        if (shiningPicture)
            icon.addPixmap(QPixmap(QString::fromLatin1(shiningPicture)), QIcon::Active, QIcon::Off);
        action->setIcon(icon);
    }
    if (shortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    if (!statusTip.isEmpty())
        action->setStatusTip(statusTip);
    return action;
}

// Creates the actions once; createMenus and createToolBars place the same objects, so disabling an
// action takes effect everywhere it appears, its keyboard shortcut included. Part of the
// connections is made in connectImageAndAnalysisCommands and connectFileAndAnalysisActions, so an
// action without a connect line here may still be connected there.
void MainWindow::createActions()
{
    openAct = newAction("&Open MRC file", ":/img/open.png", nullptr, "CTRL+O", "Open an existing MRC file");
    saveAct = newAction("&Save MRC file", ":/img/save.png", nullptr, "Ctrl+S", "Save the MRC file to disk");
    openCellAct = newAction("&Open CELL file", ":/img/openCell.png", nullptr, nullptr, "Open an existing CELL file");
    saveCellAct = newAction("&Save CELL file", ":/img/saveCell.png", nullptr, nullptr, "Save the CELL file to disk");
    mrcHeaderAct = newAction("&View MRC Header", ":/img/mrc.png", nullptr, "CTRL+M",
                             "View the MRC header of the actual file");
    rebinAct = newAction("&Rebin MRC data (like on a CCD chip)", ":/img/KRV3D_icon_CCDbin_32.png",
                         ":/img/KRV3D_icon_CCDbin_32_shining.png", "CTRL+R",
                         "Rebin like on a CCD-ship (additive) the actual MRC data set once");
    downsampleAct = newAction("&Downsample MRC data (Gaussian filter)", ":/img/KRV3D_icon_bin_32.png",
                              ":/img/KRV3D_icon_bin_32_shining.png", "CTRL+G",
                              "Downsample the actual MRC data set once using a Gaussian mask");
    view2DAct = newAction("&2D Viewer", ":/img/KRV3D_icon_2DViewer_32.png", ":/img/KRV3D_icon_2DViewer_32_shining.png",
                          "CTRL+2", "Opens the 2D image viewer");
    substractBackgroundAct = newAction("&Substract Background", ":/img/subBG.png", nullptr, nullptr,
                                       "Substract Background");
    smoothAct = newAction("&Smooth");
    hotSpotFilterAct = newAction("&Hot-spot filter");
    centeringAct = newAction("&Pattern centering", ":/img/KRV3D_icon_centering_32.png",
                             ":/img/KRV3D_icon_centering_32_shining.png", nullptr,
                             "Centers all images to the central spot");
    tiltAxisAct = newAction("&Refine Tilt Axis", ":/img/KRV3D_icon_tiltAxis_32.png",
                            ":/img/KRV3D_icon_tiltAxis_32_shining.png", nullptr, "Rotate to tilt axis");
    interpolateAct = newAction("&3D interpolation", ":/img/KRV3D_icon_reconstruction_32.png",
                               ":/img/KRV3D_icon_reconstruction_32_shining.png", nullptr,
                               "Interpolates 2D tilts into a 3D volume");
    view3DAct = newAction("&3D Viewer", ":/img/KRV3D_icon_3DViewer_32.png", ":/img/KRV3D_icon_3DViewer_32_shining.png",
                          "CTRL+3", "Opens the 3D volume viewer");
    cellParametersAct = newAction("&View cell parameters", ":/img/cell_edit.png", nullptr, nullptr,
                                  "View / Change cell parameters");
    maxOverlapAct = newAction("&Max Overlap", ":/img/dummy.png", nullptr, nullptr,
                              "calc Max Overlap projection to find cell directions");
    maxOverlapSpheresAct =
        newAction("&Max Overlap Spheres", ":/img/maxoverlapsphere.png", nullptr, nullptr,
                  "calc Max Overlap projection with Spheres for reflexes to find cell directions");
    peakSearchAct = newAction("&Peak search", ":/img/KRV3D_icon_peakSearch_32.png",
                              ":/img/KRV3D_icon_peakSearch_32_shining.png", nullptr,
                              "Find Reflections standard process ...");
    findReflectionsVyqAct = newAction("&Find Reflections Vyq", ":/img/dummy.png", nullptr, nullptr,
                                      "Find Reflections standard process - test Vyq");
    cellDeterminationAct = newAction("&Cell determination", ":/img/KRV3D_icon_cell_32.png",
                                     ":/img/KRV3D_icon_cell_32_shining.png", nullptr,
                                     "Determine cell by use of difference vectors");
    // The entry keeps its text; what it does is the indexing.
    peakIntegrationAct = newAction("&Peak integration", ":/img/KRV3D_icon_hkl_32.png",
                                   ":/img/KRV3D_icon_hkl_32_shining.png", nullptr,
                                   "Index the reflections (hkl) and evaluate");
    // Without its own tool tip, the tool bar button would show one derived from the action's text,
    // "Peak integration".
    peakIntegrationAct->setToolTip(QStringLiteral("Index the reflections (hkl) and evaluate"));
    cellWizardAct = newAction("Calculate cell with wizard", ":/img/dummy.png");

    closeCurrentAct = newAction("&Close Current", nullptr, nullptr, "CTRL+W");
    closeCurrentWithoutSavingAct = newAction("&Close Current Without Saving", nullptr, nullptr, "ALT+W");
    exitAct = newAction("&Exit", nullptr, nullptr, "CTRL+Q");
    peakSearch2dAct = newAction("2D Peak Search", nullptr, nullptr, nullptr, "2D Peak Search");
    findCellAct = newAction("Find Cell");
    formatCAct = newAction("format C:");
    gridPointsAct = newAction("grid points as reflections");
    saveReflectionsAct = newAction("save reflections");
    saveIndicatedReflectionsAct = newAction("save indicated reflections");
    saveDiffVectorsAct = newAction("save difference vectors");
    loadReflectionsAct = newAction("load reflections");
    loadDiffVectorsAct = newAction("load difference vectors");
    indexAct = newAction("&Index", nullptr, nullptr, "F1");
    aboutAct = newAction("&About", nullptr, nullptr, "CTRL+A");
    aboutQtAct = newAction("A&bout Qt", nullptr, nullptr, "CTRL+B");
    cellParameterOptionsAct = newAction("Cell calculation Parameter");
    findReflectionsOptionsAct = newAction("Find Reflections Parameter");
    visualizationOptionsAct = newAction("Visualization options");
    loggingOptionsAct = newAction("Logging options");
    test3DViewAct = newAction("&Test 3D View", nullptr, nullptr, nullptr, "for installatin tests");

    closeWindowAct = newAction("Cl&ose Current", nullptr, nullptr, "Shift+F4", "Close the active window");
    closeAllWindowsAct = newAction("Close &All", nullptr, nullptr, nullptr, "Close all the windows");
    tileAct = newAction("&Tile", nullptr, nullptr, nullptr, "Tile the windows");
    cascadeAct = newAction("&Cascade", nullptr, nullptr, nullptr, "Cascade the windows");
    // QMdiArea has no icon arrangement: the entry stays in the menu and does nothing.
    arrangeIconsAct = newAction("Arrange &icons", nullptr, nullptr, nullptr, "Arrange the icons");
    nextWindowAct = newAction("Ne&xt", nullptr, nullptr, "Shift+F6", "Move the focus to the next window");
    previousWindowAct =
        newAction("Pre&vious", nullptr, nullptr, "Shift+F5", "Move the focus to the previous window");
    separatorAct = new QAction(this);
    separatorAct->setSeparator(true);

    connect(exitAct, &QAction::triggered, this, &MainWindow::ExitPressed);
    connect(openAct, &QAction::triggered, this, &MainWindow::OpenMRCFile);
    connect(closeCurrentAct, &QAction::triggered, this, &MainWindow::CloseCurrentPressed);
    connect(closeCurrentWithoutSavingAct, &QAction::triggered, this, &MainWindow::CloseCurrentWithoutSavingPressed);
    connect(aboutQtAct, &QAction::triggered, this, &MainWindow::aboutQt);
    connect(mrcHeaderAct, &QAction::triggered, this, &MainWindow::mrcHeaderInfoPressed);
    connect(view2DAct, &QAction::triggered, this, &MainWindow::View2DPressed);
    connect(cellParametersAct, &QAction::triggered, this, &MainWindow::ChangeCellParametersPressed);
    connect(findReflectionsOptionsAct, &QAction::triggered, this, &MainWindow::openFindReflexesParameterWidget);
    connect(visualizationOptionsAct, &QAction::triggered, this, &MainWindow::openVisualizationsOptionsWidget);
    connect(cellWizardAct, &QAction::triggered, this, &MainWindow::calculateCellWithWizard);
    connectImageAndAnalysisCommands();

    // These commands act on the workspace's sub windows and not on the current data set:
    // closeWindowAct closes whichever sub window is active, while closeCurrentAct above goes to
    // CloseCurrentPressed.
    connect(closeWindowAct, &QAction::triggered, workspace, &QMdiArea::closeActiveSubWindow);
    connect(closeAllWindowsAct, &QAction::triggered, workspace, &QMdiArea::closeAllSubWindows);
    connect(tileAct, &QAction::triggered, workspace, &QMdiArea::tileSubWindows);
    connect(cascadeAct, &QAction::triggered, workspace, &QMdiArea::cascadeSubWindows);
    connect(nextWindowAct, &QAction::triggered, workspace, &QMdiArea::activateNextSubWindow);
    connect(previousWindowAct, &QAction::triggered, workspace, &QMdiArea::activatePreviousSubWindow);
    connectFileAndAnalysisActions();
}

// The order of the calls is the order on screen. Menus are kept in members because other methods
// reach them later: updateActionStatus switches several as a whole, and placeDock extends
// viewMenu.
void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(openAct);
    fileMenu->addAction(saveAct);
    fileMenu->addSeparator();
    fileMenu->addAction(openCellAct);
    fileMenu->addAction(saveCellAct);
    fileMenu->addSeparator();
    fileMenu->addAction(closeCurrentAct);
    fileMenu->addAction(closeCurrentWithoutSavingAct);
    fileMenu->addSeparator();
    fileMenu->addAction(test3DViewAct);
    testsMenu = fileMenu->addMenu(QStringLiteral("Tests"));
    testsMenu->addAction(maxOverlapAct);
    testsMenu->addAction(maxOverlapSpheresAct);
    testsMenu->addAction(findReflectionsVyqAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addSeparator();
    viewMenu->addAction(mrcHeaderAct);
    viewMenu->addSeparator();

    dataReductionMenu = menuBar()->addMenu(QStringLiteral("&Data reduction"));
    dataReductionMenu->addAction(rebinAct);
    dataReductionMenu->addAction(downsampleAct);
    dataReductionMenu->addSeparator();
    dataReductionMenu->addAction(substractBackgroundAct);
    dataReductionMenu->addAction(smoothAct);
    dataReductionMenu->addAction(hotSpotFilterAct);

    functions2dMenu = menuBar()->addMenu(QStringLiteral("&2D functions"));
    functions2dMenu->addAction(view2DAct);
    functions2dMenu->addSeparator();
    functions2dMenu->addAction(centeringAct);
    functions2dMenu->addAction(tiltAxisAct);
    functions2dMenu->addAction(peakSearch2dAct);
    functions2dMenu->addSeparator();
    functions2dMenu->addAction(interpolateAct);

    functions3dMenu = menuBar()->addMenu(QStringLiteral("&3D functions"));
    functions3dMenu->addAction(view3DAct);
    functions3dMenu->addAction(cellParametersAct);
    functions3dMenu->addSeparator();
    functions3dMenu->addAction(peakSearchAct);
    functions3dMenu->addAction(cellDeterminationAct);
    functions3dMenu->addAction(findCellAct);
    functions3dMenu->addAction(peakIntegrationAct);
    functions3dMenu->addSeparator();
    saveAndLoadMenu = functions3dMenu->addMenu(QStringLiteral("Save and load"));
    saveAndLoadMenu->addAction(saveReflectionsAct);
    saveAndLoadMenu->addAction(saveIndicatedReflectionsAct);
    saveAndLoadMenu->addSeparator();
    saveAndLoadMenu->addAction(loadReflectionsAct);

    // Alt+W is "&Close Current Without Saving"'s key: the menu's mnemonic takes the K, or Qt runs
    // neither of the two (an ambiguous shortcut) and the data set stays open.
    workspaceMenu = menuBar()->addMenu(QStringLiteral("Wor&kspace"));
    // Run once now and again each time the menu is about to open, so that what it builds is up to
    // date when the user sees it.
    updateWorkspaceMenu();
    connect(workspaceMenu, &QMenu::aboutToShow, this, &MainWindow::updateWorkspaceMenu);

    optionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
    optionsMenu->addAction(findReflectionsOptionsAct);
    optionsMenu->addAction(cellParameterOptionsAct);
    optionsMenu->addAction(visualizationOptionsAct);
    optionsMenu->addSeparator();
    optionsMenu->addAction(loggingOptionsAct);

    helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->addAction(aboutAct);
    helpMenu->addAction(aboutQtAct);
}

// The bars for data reduction, 2D and 3D functions are switched as a whole by updateActionStatus.
// The File bar is not, since opening a file must stay possible with no data set.
void MainWindow::createToolBars()
{
    fileToolBar = addToolBar(QStringLiteral("File"));
    fileToolBar->addAction(openAct);
    fileToolBar->addAction(saveAct);
    fileToolBar->addAction(openCellAct);
    fileToolBar->addAction(saveCellAct);

    dataReductionToolBar = addToolBar(QStringLiteral("Data reduction"));
    dataReductionToolBar->addAction(rebinAct);

    functions2dToolBar = addToolBar(QStringLiteral("2d functions"));
    functions2dToolBar->addAction(view2DAct);
    functions2dToolBar->addAction(centeringAct);
    functions2dToolBar->addAction(tiltAxisAct);
    functions2dToolBar->addAction(interpolateAct);

    functions3dToolBar = addToolBar(QStringLiteral("3d functions"));
    functions3dToolBar->addAction(view3DAct);
    functions3dToolBar->addAction(peakSearchAct);
    functions3dToolBar->addAction(cellDeterminationAct);
    functions3dToolBar->addAction(peakIntegrationAct);
}

void MainWindow::createStatusBar()
{
    statusBar()->showMessage(QStringLiteral("Ready"));
}

// None of the actions listed here is touched by updateActionStatus, which only switches the menus
// and tool bars around them. An action disabled here therefore stays disabled when a data set
// opens. Adding one of them to updateActionStatus would enable it again without its service.
void MainWindow::disableActionsWithoutService()
{
    if (!ViewerServices::installed()) {
        for (QAction* action :
             {view2DAct, view3DAct, test3DViewAct, maxOverlapAct, maxOverlapSpheresAct, findReflectionsVyqAct})
            action->setEnabled(false);
    }
    if (!AnalysisServices::installed()) {
        for (QAction* action :
             {tiltAxisAct, cellParametersAct, cellDeterminationAct, findCellAct, cellWizardAct, peakIntegrationAct,
              peakSearch2dAct, hklViewerAct, formatCAct, findReflectionsOptionsAct, cellParameterOptionsAct,
              visualizationOptionsAct})
            action->setEnabled(false);
    }
}

// Status 1 means no data set, 2 a tilt series and 3 a volume. With 2, for example, the header
// view, saving, data reduction and the 2D functions are on, while the 3D functions, the cell files
// and the Options menu stay off. Any other number prints an error and leaves the state as it was.
void MainWindow::updateActionStatus(int status)
{
    if (status < 1 || status > 3) {
        std::cout << "ERROR MainWindow::updateActionStatus:  unkown status\n" << std::flush;
        return;
    }
    const bool tiltSeries = status == 2;
    const bool volume = status == 3;
    mrcHeaderAct->setEnabled(tiltSeries || volume);
    rebinAct->setEnabled(tiltSeries);
    downsampleAct->setEnabled(tiltSeries);
    substractBackgroundAct->setEnabled(tiltSeries);
    smoothAct->setEnabled(tiltSeries);
    hotSpotFilterAct->setEnabled(tiltSeries);
    dataReductionMenu->setEnabled(tiltSeries);
    dataReductionToolBar->setEnabled(tiltSeries);
    functions2dMenu->setEnabled(tiltSeries);
    functions2dToolBar->setEnabled(tiltSeries);
    functions3dMenu->setEnabled(volume);
    functions3dToolBar->setEnabled(volume);
    saveAct->setEnabled(tiltSeries || volume);
    openCellAct->setEnabled(volume);
    saveCellAct->setEnabled(volume);
    optionsMenu->setEnabled(volume);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    logger->log(">> MainWindow closeEvent", KRV::Debug, KRV::MethodControl);
    // With unsaved data sets their question takes the place of the general one.
    const bool mayClose = unsavedDataSets().empty() ? confirmClose() : settleUnsavedDataSets();
    // A close event arrives already accepted, so a refusal has to call ignore() or Qt would close
    // the window anyway.
    if (mayClose)
        event->accept();
    else
        event->ignore();
    logger->log("<< MainWindow closeEvent", KRV::Debug, KRV::MethodControl);
}

// Any answer other than Yes keeps the program open. Yes is also passed as the default button.
bool MainWindow::confirmClose()
{
    return prompt::question(this, QStringLiteral("Close?"), QStringLiteral("Do you want to close the program?\n"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void MainWindow::hideProgressDialog()
{
    progressDialog->hide();
}

// Stops nothing by itself: it only emits the signal, and the process connected to it has to end
// its own work.
void MainWindow::cancelExecution()
{
    logger->log("MainWindow cancelExecution()", KRV::Debug, KRV::MethodControl);
    emit cancelActiveProcess();
}

// Both calls are needed: activateWindow asks for the keyboard focus, and raise puts the window
// above the others.
void MainWindow::activateAndRaise()
{
    activateWindow();
    raise();
}

void MainWindow::showCurrentDataSetInfo()
{
    m_propertiesArea->showDetails(currentDataSet().handle());
}

void MainWindow::aboutQt()
{
    QMessageBox::aboutQt(this, title);
}

void MainWindow::mrcHeaderInfoPressed()
{
    // The result is used without a test, which relies on dataSetForCommand returning a value in
    // RunsOnNone mode even when no data set is open. The other commands in this mode depend on the
    // same rule.
    m_propertiesArea->showHeader(*dataSetForCommand("View MRC Header", WithoutDataSet::RunsOnNone));
}

void MainWindow::View2DPressed()
{
    logger->log("open 2D-MRC-ImageViewer", KRV::Normal, KRV::Information);
    const int handle = *dataSetForCommand("2D Viewer", WithoutDataSet::RunsOnNone);
    // The name comes from the registry's current handle, "3:sample" for instance, and is empty
    // when no data set is current.
    uiHandler->OpenMRCViewer(handle, dataHandler->getCurrentVolumeName());
}

void MainWindow::ChangeCellParametersPressed()
{
    logger->log("open cell parameter change Window", KRV::Normal, KRV::Information);
    m_propertiesArea->showCellEditor(true, *dataSetForCommand("Change cell parameters", WithoutDataSet::RunsOnNone));
}

namespace {

// Runs an option dialog on the current data set's record, or on a fresh default record when no
// data set is open, and logs how it ended.
template <typename MakeDialog>
void runOptionDialog(MRCDataHandler* registry, int handle, KRVLogger* logger, MakeDialog makeDialog,
                     const char* accepted, const char* rejected)
{
    // Declared before the dialog and therefore destroyed after it, so the dialog's pointer to the
    // record stays valid throughout the dialog's life.
    std::unique_ptr<Parameter> fresh;
    Parameter* parameter = nullptr;
    if (handle == -1) {
        // Nothing else keeps this record, so what the user sets in it is gone when the function
        // returns.
        fresh = std::make_unique<Parameter>();
        parameter = fresh.get();
    } else {
        // Points to the record the registry owns, so edits act on the data set's own options. The
        // entry must not be replaced or released while the dialog runs.
        parameter = registry->getParameter(handle);
    }
    // Owned here even if the factory gives the dialog a parent: a Qt child removes itself from its
    // parent when deleted, so it is not deleted twice. A factory that returns null ends the
    // function without a log line.
    std::unique_ptr<QDialog> dialog(makeDialog(parameter));
    if (!dialog)
        return;
    const int result = prompt::exec(*dialog);
    logger->log(result == QDialog::Accepted ? accepted : rejected, KRV::Normal, KRV::Information);
}

}  // namespace

// The service is checked before the data set is asked for, so without a service the command ends
// with no further effect.
void MainWindow::openFindReflexesParameterWidget()
{
    AnalysisServices* services = AnalysisServices::installed();
    if (!services)
        return;
    // The lambda captures by reference, which holds because runOptionDialog calls it before
    // returning and does not keep it.
    runOptionDialog(
        dataHandler, *dataSetForCommand("Find Reflections Parameter", WithoutDataSet::RunsOnNone), logger,
        [&](Parameter* parameter) { return services->createFindReflexesParameterWidget(uiHandler, this, parameter); },
        "FindReflexesParameter Dialog accepted.", "FindReflexesParameter Dialog rejected.");
}

void MainWindow::openVisualizationsOptionsWidget()
{
    AnalysisServices* services = AnalysisServices::installed();
    if (!services)
        return;
    runOptionDialog(
        dataHandler, *dataSetForCommand("Visualization options", WithoutDataSet::RunsOnNone), logger,
        [&](Parameter* parameter) { return services->createVisualizationOptionsWidget(this, parameter); },
        "visualizationWidget Dialog accepted.", "visualizationWidget Dialog rejected.");
}

void MainWindow::calculateCellWithWizard()
{
    AnalysisServices* services = AnalysisServices::installed();
    // Unlike the option dialogs, the wizard has no default record to fall back on. In Silent mode
    // the handle can be empty, so it is tested before it is used.
    const std::optional<int> handle = dataSetForCommand("Calculate cell with wizard", WithoutDataSet::Silent);
    if (!services || !handle)
        return;
    if (QWidget* wizard = services->createDetectCellWizard(*handle, appInterface, this)) {
        // The hub learns which data set the window belongs to before the window is shown. The
        // conversion to unsigned needs a handle of 0 or more; -1 would turn into a huge number.
        windowHub()->adoptWindow(unsigned(*handle), wizard);
        showOnTop(wizard);
    }
}

// Needs the analysis services but no data set, since nothing here asks for the current handle. No
// pointer to the viewer is kept, because closing the widget deletes it.
void MainWindow::opendifference()
{
    AnalysisServices* services = AnalysisServices::installed();
    if (!services)
        return;
    AnalysisServices::ComparisonViewer* viewer = services->createViewerWidget(1, nullptr);
    if (!viewer)
        return;
    viewer->setLogger(logger);
    // Without a parent nothing else would ever delete it.
    viewer->widget()->setAttribute(Qt::WA_DeleteOnClose);
    showOnTop(viewer->widget());
}

void MainWindow::DebugAction()
{
    std::printf("DEBUG Statistics\n");
    // Counts the registry's places, and a release empties a place without removing it: after three
    // registrations and one release this still prints 3.
    std::printf("  volumes loaded: %d \n", dataHandler->getNumberOfPlaces());
    const std::vector<int> marked = dataHandler->getMarkedVolumes();
    std::printf("  Marked volumes: %d [ ", static_cast<int>(marked.size()));
    for (int handle : marked)
        std::printf("%d ", handle);
    std::printf("]\n");
    // Output to a file or pipe is usually buffered in blocks; the flush makes the statistics
    // appear at once.
    std::fflush(stdout);
}
