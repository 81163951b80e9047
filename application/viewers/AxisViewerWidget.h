// The central widget of the 3D viewer window: one volume data set in four views of one scene (an
// examiner view and three orthographic plane views), drawn by volume rendering through a
// 256-entry RGBA transfer table.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec3s.h>

#include <memory>

#include "krvcore/data/TyxMRCVolumeView.h"
#include <vector>

#include "tyxcore/progress/TyxProgress.h"

class Axis3DViewer;
class AxisPlaneViewer;
class AxisSoClipPlaneManip;
class QFrame;
class QGridLayout;
class QKeyEvent;
class QMouseEvent;
class ReflexVector;
class SoCoordinate3;
class SoEventCallback;
class SoSeparator;
class SoTransferFunction;
class SoVolumeData;
class SoVolumeRender;
class TyxMRCData;
class TyxMRCVolumeView;
class TyxVolumeView;

class AxisViewerWidget : public QWidget {
    Q_OBJECT

public:
    // parent: the 3D viewer window that owns the widget and receives edited cells.
    AxisViewerWidget(double pixelSize, QWidget* parent);
    ~AxisViewerWidget() override;

    AxisViewerWidget(const AxisViewerWidget&) = delete;
    AxisViewerWidget& operator=(const AxisViewerWidget&) = delete;

    void applyTransferFunction();
    // 0 GREY, 1 TEMPERATURE, 2 PHYSICS, 3 STANDARD, 4 GLOW, 5 BLUE_RED, 6 SEISMIC, 7 a copy of
    // the volume's table; anything else changes nothing.
    void setSliceColorMap(int id);
    void toggleCameraType();
    void showVolume(bool on);
    void emitHistograms();
    // The registry handle of the shown data set, whose reflections the widget draws; -1 (the
    // start): the place in the registry that holds the data set given to updateView.
    void setDataSetHandle(int handle);
    // Puts the clip-plane manipulator before the volume renderer and the oblique slice in its plane
    // into the scene, or takes both out.
    void showClipPlane(bool on);
    bool clipPlaneShown() const { return m_clipPlaneShown; }
    AxisSoClipPlaneManip* clipPlaneManip() const { return m_clipManip; }

    bool eventFilter(QObject* watched, QEvent* e) override;

    // The four views turn (or move) the camera on a drag, or pick a voxel on a click: Esc in any
    // view switches all four.
    bool pickingMode() const;
    void setPickingMode(bool picking);

    // For the window and the tests: the scene and its parts as they stand.
    SoSeparator* rootSeparator() const { return m_root; }
    SoVolumeData* volumeDataNode() const { return m_volumeData; }
    SoVolumeRender* volumeRenderNode() const { return m_volumeRender; }
    SoTransferFunction* volumeTransferFunction() const { return m_volumeTransfer; }
    SoTransferFunction* sliceTransferFunction() const { return m_sliceTransfer; }
    SoSeparator* sliceSeparator() const { return m_sliceSeparator; }
    const float* transferTable() const { return m_transferTable; }
    const TyxVolumeView* currentView() const { return m_view.get(); }
    Axis3DViewer* examinerView() const { return m_examiner; }
    AxisPlaneViewer* planeView(int i) const { return m_planes[i]; }  // 0, 1, 2: plane views 1, 2, 3
    QFrame* viewFrame(int i) const { return m_frames[i]; }           // 0 examiner, 1..3 plane views
    bool singleViewMode() const { return m_singleView; }
    int numberOfSlices() const { return m_numSlices; }
    // The number of slices (samples across the volume's diagonal) that takes one sample per voxel
    // length; 0 without a volume.
    int slicesForOneSamplePerVoxel() const;
    double pixelSize() const { return m_pixelSize; }

    // The coordinates of the pick marker built last by any 3D viewer; picks write into them.
    static SoCoordinate3* markerCoordinates();

    // What the last voxel pick found, shared by every 3D viewer of the program: the first and last
    // voxel along the pick ray and the first voxel on it brighter than the background.
    struct PickState {
        SbVec3f rayStart{0, 0, 0};
        SbVec3f rayEnd{0, 0, 0};
        SbVec3s bestVoxel{0, 0, 0};
        SbVec3f bestPoint{0, 0, 0};
    };
    static PickState& pickState();

    // Scene units of one voxel of the shown volume; 1.0 while there is none.
    double getScaleFactor() const;

    // Index 0 all voxels, 1 centres (maximum voxel), 2 mean, 3 weighted mean.
    SoSeparator* reflectionGroup() const { return m_reflectionGroup; }
    SoSeparator* reflectionModeSeparator(int mode) const { return m_reflectionModes[mode]; }
    bool reflectionModeShown(int mode) const { return m_reflectionFlags[mode]; }
    SoSeparator* cutOffGroup() const { return m_cutOffGroup; }
    SoSeparator* minSphereSeparator() const { return m_minSphere; }
    SoSeparator* maxSphereSeparator() const { return m_maxSphere; }
    SoSeparator* pickRayGroup() const { return m_pickRayGroup; }

    void rebuildReflections();
    void buildReflectionsFull();
    // mode 1 maximum voxel, 2 arithmetic mean, 3 intensity-weighted mean; others change nothing.
    void buildReflectionCenters(int mode);

    void showPickRay(SbVec3f from, SbVec3f to);
    static void voxelPickCallback(void* userData, SoEventCallback* callback);

    // The cell display: cell 0, cell 1, the copies of cell 0 through space and the arrows along
    // the axes of cell 0. Part index 0 cell 0, 1 cell 1, 2 multi-cell, 3 axes.
    void showCell(bool on);
    void showCell2(bool on);
    void showMultiCell(bool on);
    void showCellCoordSystem(bool on);
    void buildUnitCells();
    void buildCellCoordSystem();
    void buildMultiCell();
    // Turns the examiner camera to look along -a, -b or -c (axis 0, 1, 2) about its focal point.
    void alignCameraToCellAxis(int axis);
    // Sends cell 0 with these vectors to the window, which hands it to the data set's cell hub.
    void saveCell(const double* a, const double* b, const double* c);

    SoSeparator* cellSwitchSeparator(int part) const { return *cellSwitchSlot(part); }
    SoSeparator* cellContentSeparator(int part) const { return *cellContentSlot(part); }
    SoSeparator* axisSeparator(int axis) const { return m_axisContent[axis]; }
    bool cellPartShown(int part) const { return *cellShowSlot(part); }
    // cell 0 or 1; axis 0, 1, 2 for a, b, c; voxel units.
    const double* cellVector(int cell, int axis) const { return cell == 0 ? m_cell0[axis] : m_cell1[axis]; }
    int multiCellCount(int axis) const { return m_multiCell[axis]; }

signals:
    void histogramChanged(int size, const int* histogram, float minRange, float maxRange);
    void histogramOfViewChanged(const int* histogram);
    void log(QString msg, Tyx::MessageType type = Tyx::Normal);
    // What a voxel pick in one of the views found, in words for the window's status bar.
    void pickReported(const QString& text);
    // The views switched between turning and picking.
    void pickingModeChanged(bool picking);

public slots:
    virtual void updateView(const TyxMRCData& vd);
    void updateCell(int cell_number, double* const cellVecA, double* const cellVecB, double* const cellVecC);
    void setNumSlices(int slices);
    void setTransferFunc(float* func);
    void setHistogramRange(int from, int to);
    float getLeftInterpolationBorder();
    float getRightInterpolationBorder();
    void configMultiCell(int multipleInX, int multipleInY, int multipleInZ);
    void showReflectionsFull(bool on);
    void showReflectionsCenters(bool on);
    void showReflectionsMean(bool on);
    void showReflectionsWeightenedMean(bool on);
    void showMinDistCutOff(bool on, double radius);
    void showMaxDistCutOff(bool on, double radius);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    static QFrame* createViewFrame();
    void buildSceneSkeleton();
    // Maps the data set anew into the volume data node; false when it cannot be shown.
    bool buildVolumeScene(const TyxMRCData& data);
    // The scene's nodes below the skeleton, made once with the first volume.
    void buildVolumeNodes();
    void frameViews();
    void placeClipPlane();
    // The status-bar text of the pick just made.
    void reportPick(bool hit, bool found);
    void resetObliqueSlice();
    SoSeparator* buildPickMarker();
    void rebuildCellScenes();
    // Puts the part's content into its switch separator while it is shown; empties it otherwise.
    void refillCellSwitch(int part);
    SoSeparator* const* cellSwitchSlot(int part) const;
    SoSeparator* const* cellContentSlot(int part) const;
    const bool* cellShowSlot(int part) const;
    SoSeparator* buildCellEdges(const double (*cell)[3], float red, float green, float blue) const;
    // Shift+A/B/C: the cell vector points from the scene to the viewer; Alt+A/B/C: it becomes
    // the voxel picked last. False when the key was none of these.
    bool cellVectorFromCamera(int axis);
    bool cellVectorFromPick(int axis);
    void toggleSingleView();
    void showReflectionMode(int mode, bool on);
    void fillCutOffSphere(SoSeparator* sphere, bool on, double radius, float red, float green, float transparency);
    // The scene point of voxel coordinates (row, column, slice) of the shown data set.
    SbVec3f scenePoint(double q0, double q1, double q2, const std::vector<unsigned int>& dims, double scale) const;
    // The registry's place of the shown data set: the handle the window gave, else the place that
    // holds the data set; -1 when it is not in the registry.
    int shownHandle() const;
    struct ShownReflections {
        ReflexVector* reflections = nullptr;  // null: none to draw
        std::vector<unsigned int> dims;
    };
    // The reflection list of the shown data set and its dimensions.
    ShownReflections shownReflections() const;
    // The view's 256 counters in the int form the histogram signals carry.
    void refreshViewHistogram();

    std::unique_ptr<TyxMRCVolumeView> m_view;
    QPointer<QWidget> m_parentWindow;
    double m_pixelSize = 0.0;
    bool m_explicitWindowPending = false;
    float m_leftBorder = 0.0f;
    float m_rightBorder = 255.0f;
    SoVolumeData* m_volumeData = nullptr;
    SoTransferFunction* m_volumeTransfer = nullptr;
    SoTransferFunction* m_sliceTransfer = nullptr;
    SoVolumeRender* m_volumeRender = nullptr;
    Axis3DViewer* m_examiner = nullptr;
    AxisPlaneViewer* m_planes[3] = {nullptr, nullptr, nullptr};
    SoSeparator* m_root = nullptr;
    SoSeparator* m_volumeSeparator = nullptr;
    SoEventCallback* m_events = nullptr;
    SoSeparator* m_sliceSeparator = nullptr;
    SoSeparator* m_cell0Switch = nullptr;
    SoSeparator* m_cell1Switch = nullptr;
    SoSeparator* m_multiCellSwitch = nullptr;
    SoSeparator* m_axesSwitch = nullptr;
    SoSeparator* m_axesContent = nullptr;
    SoSeparator* m_axisContent[3] = {nullptr, nullptr, nullptr};
    SoSeparator* m_cell0Content = nullptr;
    SoSeparator* m_cell1Content = nullptr;
    SoSeparator* m_multiCellContent = nullptr;
    SoSeparator* m_cutOffGroup = nullptr;
    SoSeparator* m_minSphere = nullptr;
    SoSeparator* m_maxSphere = nullptr;
    SoSeparator* m_reflectionGroup = nullptr;
    SoSeparator* m_reflectionModes[4] = {nullptr, nullptr, nullptr, nullptr};
    SoSeparator* m_pickRayGroup = nullptr;
    SoSeparator* m_pickRay = nullptr;
    AxisSoClipPlaneManip* m_clipManip = nullptr;
    QFrame* m_frames[4] = {nullptr, nullptr, nullptr, nullptr};
    QPointer<QObject> m_widgetUnderPointer;
    bool m_singleView = false;
    bool m_clipPlaneShown = false;
    // Set while the views are switched together, so that their reports do not switch them again.
    bool m_settingMode = false;
    bool m_reportedPicking = false;
    const TyxMRCData* m_data = nullptr;
    int m_handle = -1;
    int m_numSlices = 250;
    float* m_transferTable = nullptr;
    bool m_showCell0 = true;
    bool m_showCell1 = false;
    bool m_showMultiCell = false;
    bool m_showAxes = true;
    bool m_reflectionFlags[4] = {false, false, false, false};
    bool m_volumeWish = true;
    int m_multiCell[3] = {3, 3, 3};
    double m_cell0[3][3] = {};
    double m_cell1[3][3] = {};
    std::vector<int> m_viewHistogram;
};
