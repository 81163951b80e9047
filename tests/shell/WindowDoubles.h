// Test doubles for the data-set windows: a main window seen through ShellView, a save double, recording
// viewer and analysis services, and registered data sets that are released when the test ends.
#pragma once

#include <QCoreApplication>
#include <QDockWidget>
#include <QMdiArea>
#include <QMainWindow>
#include <QMenuBar>
#include <QSize>
#include <QVBoxLayout>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/AnalysisServices.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DataInspectorWindow.h"
#include "shell/MRCDataHandler.h"
#include "shell/MRCFileSaver.h"
#include "shell/PropertiesArea.h"
#include "shell/PropertyWindow.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"

// The main window's frame with its workspace and both docks, recording what the windows ask of it.
class FakeShellView : public QMainWindow, public ShellView {
    Q_OBJECT
public:
    FakeShellView()
    {
        workspace = new QMdiArea(this);
        setCentralWidget(workspace);
        // As the main window's: a window that sticks out can be scrolled to.
        workspace->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        workspace->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        inspectorDock = new QDockWidget("Data Inspector", this);
        // Built on the main window and then docked, as the main window does: a QMainWindow is a
        // window of its own until a dock takes it from another parent.
        inspector = new DataInspectorWindow(this);
        inspectorDock->setWidget(inspector);
        addDockWidget(Qt::LeftDockWidgetArea, inspectorDock);
        propertyDock = new QDockWidget("Properties Area", this);
        properties = new PropertyWindow(this);
        propertyDock->setWidget(properties);
        addDockWidget(Qt::RightDockWidgetArea, propertyDock);
        propertyDock->setVisible(false);
        resize(1100, 800);
        // As the main window connects them.
        connect(&owner, &CurrentDataSetOwner::changed, this, [this](int handle) { showCurrentDataSet(*this, handle); });
        connect(&owner, &CurrentDataSetOwner::shownAgain, this,
                [this](int handle) { highlightInfoWindow(*this, handle); });
    }
    // As the main window's destructor does first: the information windows go (and release their data
    // sets) while the main window and the hub they call are whole.
    ~FakeShellView() override { closeDataInspector(); }
    void closeDataInspector()
    {
        delete std::exchange(inspector, nullptr);
    }

    QMdiArea* centralWorkspace() override { return workspace; }
    DataInspectorWindow* dataInspector() override { return inspector; }
    UiInstanceHandler* windowHub() override { return hub; }
    CurrentDataSetOwner& currentDataSet() override { return owner; }
    void DisplayProgress(int, const QString&, int, int) override { ++progressShown; }
    void hideProgressDialog() override { ++progressHidden; }
    void arrangeInfoWindows() override { ++arranged; }
    void updateActionStatus(int status) override { actionStates.push_back(status); }
    void updateUiAfterClose(int handle) override
    {
        closedHandles.push_back(handle);
        // What the information window must have done before: the data set is gone.
        dataSetGoneAtClose.push_back(MRCDataHandler::getInstance()->getVolumeByHandle(handle) == nullptr);
    }
    void activateAndRaise() override { ++raised; }

    // Made before the windows that forward their facts to it.
    CurrentDataSetOwner owner;
    QMdiArea* workspace;
    QDockWidget* inspectorDock;
    DataInspectorWindow* inspector;
    QDockWidget* propertyDock;
    PropertyWindow* properties;
    // Made with the hub, as the main window makes it; owned by the property window.
    PropertiesArea* area = nullptr;
    UiInstanceHandler* hub = nullptr;
    int progressShown = 0, progressHidden = 0, arranged = 0, raised = 0;
    std::vector<int> actionStates;
    std::vector<int> closedHandles;
    std::vector<bool> dataSetGoneAtClose;
};

// Answers SaveMRCFile with a fixed result and records each call.
class SaverDouble : public MRCFileSaver {
public:
    explicit SaverDouble(bool result) : result(result) {}
    bool SaveMRCFile(int handle, QString fileName) override
    {
        calls.push_back({handle, fileName});
        return result;
    }
    struct Call {
        int handle;
        QString fileName;
    };
    bool result;
    std::vector<Call> calls;
};

// The 3D viewer window as the hub sees it, recording every call.
class RecordingAxisWindow : public QWidget, public ViewerServices::AxisWindow {
    Q_OBJECT
public:
    RecordingAxisWindow(double pixelSize, QWidget* parent, const QString& title)
        : QWidget(parent), pixelSize(pixelSize)
    {
        setWindowTitle("3D:" + title);
    }
    QWidget* widget() override { return this; }
    void setHandle(unsigned int h) override { handle = h; }
    void updateView(const TyxMRCData& data) override { shown.push_back(&data); }
    void updateCell(int cellNumber, double* a, double* b, double* c) override
    {
        cells.push_back({cellNumber, {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]}});
    }
    void updateCutOff() override { ++cutOffs; }
    void updateReflections() override { ++reflectionUpdates; }
    // As the real window does when the user changes a cell.
    void sendCell(int cellNumber, UnitCell* cell) { emit fireSaveCell(handle, cellNumber, cell); }

    struct CellCall {
        int cellNumber;
        std::vector<double> vectors;
    };
    double pixelSize;
    unsigned int handle = ~0u;
    std::vector<const TyxMRCData*> shown;
    std::vector<CellCall> cells;
    int cutOffs = 0, reflectionUpdates = 0;

signals:
    void fireSaveCell(uint handle, int cell_number, UnitCell* cell);
};

class RecordingImageViewer : public QWidget, public ViewerServices::ImageViewer {
    Q_OBJECT
public:
    RecordingImageViewer(QWidget* parent, const QString& title) : QWidget(parent) { setWindowTitle(title); }
    QWidget* widget() override { return this; }
    void setData(TyxImageListStorageSliced<short>* list, int first) override
    {
        images = list;
        firstImage = first;
    }
    void toWindowSize() override { ++fitted; }

    TyxImageListStorageSliced<short>* images = nullptr;
    int firstImage = -1;
    int fitted = 0;
};

class RecordingViewerServices : public ViewerServices {
public:
    RecordingViewerServices() : previous(ViewerServices::install(this)) {}
    ~RecordingViewerServices() override { ViewerServices::install(previous); }

    AxisWindow* createAxisWindow(double pixelSize, QWidget* parent, const QString& title) override
    {
        ++axisWindowsMade;
        if (failCreation)
            return nullptr;
        lastAxisWindow = new RecordingAxisWindow(pixelSize, parent, title);
        lastAxisParent = parent;
        if (axisViewMinimum.isValid()) {
            // As the real window is built: a menu bar above a view that asks for a minimum size.
            auto* layout = new QVBoxLayout(lastAxisWindow);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* menuBar = new QMenuBar(lastAxisWindow);
            menuBar->addMenu(QStringLiteral("&Experimental data"));
            layout->addWidget(menuBar);
            auto* view = new QWidget(lastAxisWindow);
            view->setObjectName(QStringLiteral("view"));
            view->setMinimumSize(axisViewMinimum);
            layout->addWidget(view);
        }
        return lastAxisWindow;
    }
    ImageViewer* createImageViewer(QWidget* parent, const QString& title) override
    {
        ++imageViewersMade;
        if (failCreation)
            return nullptr;
        lastImageViewer = new RecordingImageViewer(parent, title);
        return lastImageViewer;
    }
    QWidget* createIndicateErrorPlotWidget(QWidget*) override { return nullptr; }
    SceneViewer* createSceneViewer(QWidget*, const char*, bool, int, int) override { return nullptr; }
    GrabViewer* createGrabViewer(QWidget*, const char*, bool, int, int) override { return nullptr; }
    SoNode* createSphereScene(ReflexVector*, int) override { return nullptr; }

    ViewerServices* previous;
    bool failCreation = false;
    // When valid, each 3D window holds a menu bar and a view of this minimum size.
    QSize axisViewMinimum;
    int axisWindowsMade = 0, imageViewersMade = 0;
    RecordingAxisWindow* lastAxisWindow = nullptr;
    QWidget* lastAxisParent = nullptr;
    RecordingImageViewer* lastImageViewer = nullptr;
};

class RecordingCellEditor : public QWidget, public AnalysisServices::CellEditor {
    Q_OBJECT
public:
    RecordingCellEditor(QWidget* parent, unsigned int handle) : QWidget(parent), handle(handle)
    {
        setWindowTitle(QString::number(handle) + ": edit / change cell informations");
    }
    QWidget* widget() override { return this; }
    void updateSpace(int cellNumber, UnitCell* cell) override { updates.push_back({cellNumber, cell}); }
    void sendCell(int cellNumber, UnitCell* cell) { emit fireSaveCell(handle, cellNumber, cell); }

    struct Update {
        int cellNumber;
        UnitCell* cell;
    };
    unsigned int handle;
    std::vector<Update> updates;

signals:
    void fireSaveCell(uint handle, int cell_number, UnitCell* cell);
};

class RecordingDiffVectorViewer : public QWidget, public AnalysisServices::DiffVectorViewer {
    Q_OBJECT
public:
    QWidget* widget() override { return this; }
    void updateCellFromOutside() override { ++cellReloads; }
    int cellReloads = 0;
};

class RecordingAnalysisServices : public AnalysisServices {
public:
    RecordingAnalysisServices() : previous(AnalysisServices::install(this)) {}
    ~RecordingAnalysisServices() override { AnalysisServices::install(previous); }

    CellDeterminationDriver* createCalculateCell() override { return nullptr; }
    void fftFindCell(ReflexVector*, UnitCell*, double, int, const std::string&) override {}
    double fftMaximumAlongDirection(ReflexVector*, const double*, double, int, bool, std::string, double) override
    {
        return 0.0;
    }
    CellEditor* createChangeCellUiInstance(QWidget* parent, unsigned int handle) override
    {
        ++editorsMade;
        lastEditor = new RecordingCellEditor(parent, handle);
        return lastEditor;
    }
    DiffVectorViewer* createDiffVectorViewerWidget(UiInstanceHandler*, int, ClusterList*, UnitCell*, NoisePointList*,
                                                   QWidget*) override
    {
        return nullptr;
    }
    QDialog* createDetectCellParameterWidget(QWidget*, Parameter*) override { return nullptr; }
    QDialog* createFindReflexesParameterWidget(UiInstanceHandler*, QWidget*, Parameter*) override { return nullptr; }
    QDialog* createVisualizationOptionsWidget(QWidget*, Parameter*) override { return nullptr; }
    QWidget* createDetectCellWizard(int, AppInterface*, QWidget*) override { return nullptr; }
    QWidget* createFindReflex2dGUI(int, MRCDataHandler*, KRVLogger*, UiInstanceHandler*) override { return nullptr; }
    QWidget* createRotateTiltAxisWidget(TiltAxisCommands*, int, float) override { return nullptr; }
    ComparisonViewer* createViewerWidget(int, QWidget*) override { return nullptr; }

    AnalysisServices* previous;
    int editorsMade = 0;
    RecordingCellEditor* lastEditor = nullptr;
};

// Runs the deletions that windows schedule with deleteLater, as the event loop would after the
// current event.
inline void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A data set of the given kind and size with every voxel 0 and a header that says so.
inline TyxMRCData* makeDataSet(mrcH::MRCType type, unsigned int nx, unsigned int ny, unsigned int nz)
{
    TyxMRCData* data = TyxMRCData::Create3D(nx, ny, nz);
    if (!data)
        return nullptr;
    for (unsigned int c = 0; c < data->GetChunkCount(); ++c)
        std::memset(data->GetChunkPointer(c), 0, sizeof(short) * data->GetChunkSize());
    data->header = mrcH{};
    data->header.type = type;
    data->header.nx = int(nx);
    data->header.ny = int(ny);
    data->header.nz = int(nz);
    data->header.mode = 1;
    data->header.m_pixelsize = 1e8f;
    data->header.xlen = float(nx);
    return data;
}

// Data sets registered by a test; whatever the test leaves registered is released at its end (the
// registry outlives every test).
class RegisteredDataSets {
public:
    RegisteredDataSets() = default;
    ~RegisteredDataSets()
    {
        for (int handle : handles)
            MRCDataHandler::getInstance()->releaseVolume(unsigned(handle));
    }
    RegisteredDataSets(const RegisteredDataSets&) = delete;
    RegisteredDataSets& operator=(const RegisteredDataSets&) = delete;

    int add(TyxMRCData* data, const QString& fileName, bool unsaved = false)
    {
        const int handle = MRCDataHandler::getInstance()->AddVolume(data, fileName);
        MRCDataHandler::getInstance()->setUnsaved(unsigned(handle), unsaved);
        handles.push_back(handle);
        return handle;
    }

    std::vector<int> handles;
};

// A fake main window with its hub, recording services, a save double and registered data sets, torn
// down in the main window's order; what a test leaves registered is released.
struct WindowsFixture {
    WindowsFixture() : hub(std::make_unique<UiInstanceHandler>(&mainWindow))
    {
        mainWindow.hub = hub.get();
        mainWindow.area = new PropertiesArea(mainWindow.propertyDock, mainWindow.properties, hub.get(),
                                             mainWindow.currentDataSet());
        mainWindow.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    }
    ~WindowsFixture()
    {
        mainWindow.closeDataInspector();
        hub.reset();
        mainWindow.hub = nullptr;
    }
    int addVolume(unsigned int nx = 32, unsigned int ny = 24, unsigned int nz = 16)
    {
        return registered.add(makeDataSet(mrcH::MRCVOLUME, nx, ny, nz), "/data/volume.mrc");
    }
    int addTiltSeries(unsigned int nx, unsigned int ny, unsigned int nz)
    {
        return registered.add(makeDataSet(mrcH::TILT_SERIES, nx, ny, nz), "/data/series.mrc");
    }
    // Registers a data set and places its information window in the data inspector, as the loader does.
    template <class Window>
    Window* open(TyxMRCData* data, const QString& fileName, bool unsaved)
    {
        const int handle = registered.add(data, fileName, unsaved);
        auto* window = new Window(&mainWindow, unsigned(handle), &saver, fileName);
        hub->setInfoWidgetReference(window, unsigned(handle));
        mainWindow.inspector->workspace->addSubWindow(window);
        window->show();
        return window;
    }
    MRCDataHandler* registry() const { return MRCDataHandler::getInstance(); }

    RecordingViewerServices viewers;
    RecordingAnalysisServices analysis;
    RegisteredDataSets registered;
    SaverDouble saver{true};
    FakeShellView mainWindow;
    std::unique_ptr<UiInstanceHandler> hub;
};
