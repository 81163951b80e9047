// The 3D view of a data set's difference-vector space: clusters, noise, centres, the cell and fitted lines.
#pragma once

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/nodes/SoSphere.h>

#include <memory>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/Line.h"
#include "krvcore/cell/Point.h"

class QLineEdit;
class QTimer;
class QWidget;
class SoBoxHighlightRenderAction;
class SoPath;
class SoSelection;
class SoSeparator;
class UnitCell;

// A sphere that carries the cluster id of the centre it draws, so that a pick names its centre.
class SoSphere2 : public SoSphere {
public:
    explicit SoSphere2(int id) : id(id) {}
    int id;

protected:
    ~SoSphere2() override;
};

// Builds the viewer's sub-graphs; holds nothing of its own.
class DiffVectorSceneBuilder {
public:
    // One point cloud per cluster, coloured by its number in the list.
    void addClusterPoints(SoSeparator* group, const std::vector<Cluster<Point<double>>*>& clusters) const;
    void addNoisePoints(SoSeparator* group, const std::vector<ClusterPoint<double>*>& noise) const;
    // Red selectable spheres, one per centre.
    void addCentres(SoSeparator* group, const std::vector<ClusterPoint<double>*>& centres) const;
    // The three base vectors drawn from the origin (a red, b green, c blue) and a white sphere
    // at the scene's own origin; null when any vector is missing.
    SoSeparator* cellAxes(const double* a, const double* b, const double* c, const double* origin) const;
    // A faint green selectable sphere for a centre that the user derived.
    SoSeparator* additionalCentre(const ClusterPoint<double>& centre) const;
};

// Where the viewer writes its texts and reads the data set and the unit: its window.
class DiffVectorViewerHost {
public:
    virtual ~DiffVectorViewerHost() = default;
    virtual int dataSetHandle() const = 0;
    virtual bool pixelUnits() const = 0;
    virtual QLineEdit* cellInfoLine() const = 0;
    virtual QLineEdit* selectionInfoLine() const = 0;
};

namespace DiffVectorViewerDetail {
// Owns the render action; a base class listed before the examiner viewer, so that it is
// released only after the viewer's base has stopped using it.
struct RenderActionHolder {
    RenderActionHolder();
    ~RenderActionHolder();
    RenderActionHolder(const RenderActionHolder&) = delete;
    RenderActionHolder& operator=(const RenderActionHolder&) = delete;
    SoBoxHighlightRenderAction* renderAction;
};
}  // namespace DiffVectorViewerDetail

// Selection state is kept per viewer, not once per process: the selection callbacks receive their
// viewer as user data, so a second viewer never acts on the first one's data and destroying one
// never releases another's.
class DiffVectorViewer : private DiffVectorViewerDetail::RenderActionHolder, public SoQtExaminerViewer {
public:
    using ClusterList = std::vector<Cluster<Point<double>>*>;
    using NoisePointList = std::vector<ClusterPoint<double>*>;

    // Clusters and noise points are borrowed from the registry (a null list counts as empty);
    // the cell is copied. The viewer's host is the parent widget of the given frame.
    DiffVectorViewer(ClusterList* clusters, NoisePointList* noisePoints, UnitCell* cell, QWidget* parent,
                     const char* name, bool embed, SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type);
    ~DiffVectorViewer() override;
    DiffVectorViewer(const DiffVectorViewer&) = delete;
    DiffVectorViewer& operator=(const DiffVectorViewer&) = delete;

    // A large scene's point clouds join the view a batch per drawn frame, in their order, so that
    // no frame draws them all for the first time (the software renderer's first draw of a point
    // costs several redraws of it) and the window keeps turning its event loop while they come. The
    // camera is set from the whole scene before, so the view ends as if it had been drawn at once.
    bool handingOver() const { return m_nextWaitingCloud < m_waitingClouds.size(); }
    // Every cloud still waiting joins the scene now.
    void handOverRemainingClouds();
    // The clouds still outside the scene, in the order they will join it.
    std::vector<SoSeparator*> waitingClouds() const;
    // The points a frame of the handover draws for the first time; on Mesa's software renderer such
    // a frame holds the window under 0.1 s with all 770,000 points of a 512 series in view.
    static constexpr long long kPointsPerFrame = 30000;

    void showClusterPoints();
    void hideClusterPoints();
    void showNoisePoints();
    void hideNoisePoints();
    void showClusterCentres();
    void hideClusterCentres();
    void showAdditionalClusters();
    void hideAdditionalClusters();
    void showCellAxes();
    void hideCellAxes();
    void showFittedLines();
    void hideFittedLines();
    void toggleBackgroundColor();
    bool hasBlackBackground() const { return blackBackground; }

    void showCellInfo(unsigned int handle, bool pixel);
    void showDistanceInfo(unsigned int handle, bool pixel);
    void showMarkedCellInfo(unsigned int handle, bool pixel);
    void redrawCell();
    void updateCellFromOutside(unsigned int handle);
    void takeCell(UnitCell* cell);
    // A copy owned by the caller.
    UnitCell* getCurrentCell() const;
    ClusterPoint<double>* findCentre(int id) const;

    // Cluster edits and cell finding; false (nothing changed) when the selection does not fit.
    void setCenterToOrigin();
    bool setToCenter();
    bool setCellFromSelection();
    // Three selected centres that lie in one plane with the origin: they span no cell.
    bool selectionIsFlat() const;
    bool halveCluster();
    bool doubleCluster();
    bool thirdsCluster();
    bool invertCluster();
    bool addFamilieOfClusters();
    void deleteAllAdditionalClusters();
    void fitLine();
    void fitAllLine();
    void drawLine(Line<double>* line, Cluster<Point<double>>* cluster);
    void findProblematicDirection();
    // False, the cell unchanged, when the centres span no cell.
    bool findCell();

    // Registered with the selection node; the user data is the viewer.
    static void clusterSelectedCallback(void* viewer, SoPath* path);
    static void clusterDeselectedCallback(void* viewer, SoPath* path);

    // For the window and its tests.
    const std::vector<ClusterPoint<double>*>& centres() const { return m_centres; }
    const std::vector<int>& selectedIds() const { return m_selectedIds; }
    const ClusterPoint<double>& origin() const { return *m_origin; }
    const std::vector<Line<double>*>& fittedLines() const { return m_fittedLines; }
    int additionalCounter() const { return m_additionalCounter; }
    SoSeparator* rootNode() const { return root; }
    SoSelection* selectionNode() const { return selection; }
    SoSeparator* clusterPointsGroup() const { return clusterPoints; }
    SoSeparator* noisePointsGroup() const { return noisePoints; }
    SoSeparator* centresGroup() const { return centresNode; }
    SoSeparator* additionalClustersGroup() const { return additionalClusters; }
    SoSeparator* cellGroup() const { return cellNode; }
    SoSeparator* fittedLinesGroup() const { return fittedLinesNode; }

protected:
    // Hands over the next batch once a frame has been drawn.
    void actualRedraw() override;

private:
    struct WaitingCloud {
        SoSeparator* group;
        SoSeparator* cloud;
    };
    // Takes the clouds after the first frame's batch out of their groups.
    void holdBackClouds();
    // The next waiting clouds, at least one, until they hold the given number of points.
    void handOver(long long points);
    // A new centre for each selected one at origin + factor x (centre - origin).
    bool addScaledFromOrigin(double factor);
    void updateSelectionInfo();
    // The cell group anew from the current cell and the origin, without the info line.
    void redrawCellAxesOnly();
    // The centre of the id minus the origin, component by component.
    void vectorFromOrigin(int id, double* out) const;
    void addAdditionalCentre(const double* position, SoSeparator* group);

    DiffVectorViewerHost* host() const;
    int hostHandle() const;
    bool hostPixelUnits() const;

    QWidget* parent;
    SoSeparator* root;
    SoSeparator* clusterPoints;
    SoSeparator* noisePoints;
    SoSelection* selection;
    SoSeparator* centresNode;
    SoSeparator* additionalClusters;
    SoSeparator* cellNode;
    SoSeparator* fittedLinesNode;
    bool blackBackground = false;
    ClusterList* clusters;
    NoisePointList* noise;
    std::vector<Line<double>*> m_fittedLines;
    int m_additionalCounter = 0;
    std::unique_ptr<DiffVectorSceneBuilder> sceneBuilder;

    std::unique_ptr<ClusterPoint<double>> m_origin;
    std::vector<ClusterPoint<double>*> m_centres;
    std::vector<int> m_selectedIds;
    std::unique_ptr<UnitCell> m_currentCell;
    // Each referenced by the viewer until it joins its group.
    std::vector<WaitingCloud> m_waitingClouds;
    std::size_t m_nextWaitingCloud = 0;
    std::unique_ptr<QTimer> m_handover;
};
