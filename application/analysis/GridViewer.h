// The 3D view of a data set's reflections against the lattice of one chosen cell: good, wrong and missing reflections.
#pragma once

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class ReflexVector;
class SoNode;
class SoSeparator;
class UnitCell;

// A point with a mark. For a reflection the flag means good (it matched a lattice point); for a
// lattice point it means observed (a reflection matched it).
struct FlaggedPoint {
    bool flag = false;
    std::array<double, 3> point{};
};

// All points are in the voxel coordinates of the data set's volume shifted so that its centre is
// the origin. The candidate cells are held as the data set holds its cells, with the first two
// components of each base vector exchanged against the reflections' frame; the viewer exchanges
// them back for drawing, and UnitCell::getGrid gives its lattice points already exchanged.
class GridViewer : public SoQtExaminerViewer {
public:
    // A reflection lies on the lattice when a lattice point is at most this far (pixels, inclusive).
    static constexpr double kMatchDistance = 8.0;
    // A lattice over the reflections with more points than this is not built: drawing and
    // matching it would stall the program for a cell far too small for its reflections.
    static constexpr long long kMaximumLatticePoints = 4000000;

    // Copies the cells and makes its own points of the reflections; keeps neither list. dimensions
    // holds the data set's three dimensions. Without reflections or cells the viewer has no scene.
    GridViewer(ReflexVector* reflections, std::vector<UnitCell*>* cells, int* dimensions, QWidget* parent,
               const char* name, SbBool embed, SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type);
    ~GridViewer() override;
    GridViewer(const GridViewer&) = delete;
    GridViewer& operator=(const GridViewer&) = delete;

    // An index outside the list keeps the current cell; either way the lattice and the
    // classification are recomputed and the scene rebuilt, which hides the three difference parts.
    void setCurrentCell(int index);

    void showCell();
    void hideCell();
    void showReflections();
    void hideReflections();
    void showGridOfCell();
    void hideGridOfCell();
    void showGoodReflections();
    void hideGoodReflections();
    void showWrongReflections();
    void hideWrongReflections();
    void showMissingReflections();
    void hideMissingReflections();

    // The one-line text of the cell of the index: the reciprocal cell in pixels or, with angstrom,
    // the real cell's lengths and angles with the pixel size of the data set of the handle; empty
    // for an index outside the list.
    std::string getCellDescription(int index, bool angstrom, int handle) const;

    int getNumberOfCells() const { return int(cells.size()); }
    int getCurrentCellIndex() const { return currentCell; }
    // The current cell, owned by the viewer; null when it has none.
    UnitCell* getCurrentCell() const;

    const std::vector<FlaggedPoint>& reflectionPoints() const { return reflections; }
    const std::vector<FlaggedPoint>& latticePoints() const { return lattice; }
    SoSeparator* rootNode() const { return root; }
    SoSeparator* cellPart() const { return cellNode; }
    SoSeparator* reflectionsPart() const { return reflectionsNode; }
    SoSeparator* gridPart() const { return gridNode; }
    SoSeparator* differencesGroup() const { return differencesNode; }
    SoSeparator* goodPart() const { return goodNode; }
    SoSeparator* wrongPart() const { return wrongNode; }
    SoSeparator* missingPart() const { return missingNode; }

    enum class Selection { All, FlagSet, FlagClear };
    // Null for an empty list; otherwise a separator of the colour, the selected points in single
    // precision, a draw style of the point size and a point set. Takes over the colour node.
    static SoSeparator* makePointSet(const std::vector<FlaggedPoint>& points, Selection selection, SoNode* colour,
                                     float pointSize);
    // Three segments from the origin: a red, b green, c blue.
    static SoSeparator* makeBaseVectors(const double* a, const double* b, const double* c);

private:
    void createNodes();
    void classifyReflections();
    void initScene();
    void rebuildScene();
    static void showPart(SoSeparator* parent, SoSeparator* part);
    static void hidePart(SoSeparator* parent, SoSeparator* part);

    std::vector<std::unique_ptr<UnitCell>> cells;
    std::vector<FlaggedPoint> reflections;
    std::vector<FlaggedPoint> lattice;
    int currentCell = 0;
    SoSeparator* root = nullptr;
    SoSeparator* cellNode = nullptr;
    SoSeparator* reflectionsNode = nullptr;
    SoSeparator* gridNode = nullptr;
    SoSeparator* differencesNode = nullptr;
    SoSeparator* goodNode = nullptr;
    SoSeparator* wrongNode = nullptr;
    SoSeparator* missingNode = nullptr;
};

// The first lattice point, in list order, within GridViewer::kMatchDistance of each reflection
// (-1 for none); what the classification marks. Buckets the lattice points so that each reflection
// looks only at its neighbourhood, and keeps the rule of a plain scan: the first in list order, not
// the nearest. Exposed for the differential test against that scan.
std::vector<long long> firstLatticeMatches(const std::vector<FlaggedPoint>& reflections,
                                           const std::vector<FlaggedPoint>& lattice);
