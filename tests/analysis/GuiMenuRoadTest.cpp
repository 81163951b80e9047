// The road a new user walks by the menus alone, on every default: a tilt series of a known crystal
// from "&Open MRC file" to the HKL file, with the menus following each step's data set.
#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>

#include <Inventor/nodes/SoCamera.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../krvcore_cell/CellTestSupport.h"
#include "../krvcore_cell/NiggliCellMatch.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "CellWindowFixtures.h"
#include "GridPicture.h"
#include "OptionDialogFixtures.h"
#include "ProgramServices.h"
#include "analysis/ChangeCellTabWidget.h"
#include "analysis/ChangeCellUiInstance.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/GridViewer.h"
#include "analysis/GridViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "analysis/SpaceTab.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/ViewDataSetInfoWidget.h"
#include "support/IndependentReader.h"
#include "support/LatticeTiltSeries.h"
#include "support/PicturesGnuplot.h"
#include "support/TestDependency.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/SoQtForTests.h"

namespace {

template <typename Window>
Window* theVisibleWindow()
{
    Window* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = dynamic_cast<Window*>(widget))
            if (window->isVisible())
                found = window;
    return found;
}

QAbstractButton* buttonNamed(QWidget& window, const QString& text)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

// A crystal by its reciprocal lattice in pixels: the conventional reciprocal cell, the rows of the
// lattice's primitive cell in that cell's indices, the orientation, the line of the list of
// conventional cells that names its type, the real lattice's type and its reflection condition on
// the indices of the conventional cell.
struct Crystal {
    const char* stem;
    double a, b, c, alpha, beta, gamma;  // the conventional reciprocal cell, pixels and degrees
    int primitive[3][3];
    std::uint32_t orientationSeed;
    double inPlaneDegrees;
    const char* typeText;
    LATTICE::BravaisTypes type;
    bool (*condition)(long, long, long);
    // Whether the road also looks at every view of the cell and edits it, to see the file unchanged.
    bool throughEveryView;
};

bool anyIndices(long, long, long) { return true; }

// The base that the indices of the reflections stand for, fitted to their positions by least
// squares (position = base * (h, k, l) + offset); its determinant's magnitude is the reciprocal
// volume of the cell the indices belong to.
double volumeOfTheIndexBase(const ReflexVector& reflections, int centreCode)
{
    std::vector<std::array<double, 6>> pairs;
    double meanP[3] = {0, 0, 0}, meanN[3] = {0, 0, 0};
    for (const Reflex* r : reflections) {
        if (!r || !r->isIndicated())
            continue;
        const std::array<double, 6> pair = {r->getCenter(0, centreCode), r->getCenter(1, centreCode),
                                            r->getCenter(2, centreCode), double(r->getH()),
                                            double(r->getK()), double(r->getL())};
        for (int i = 0; i < 3; ++i) {
            meanP[i] += pair[i];
            meanN[i] += pair[3 + i];
        }
        pairs.push_back(pair);
    }
    if (pairs.size() < 4)
        return 0.0;
    for (int i = 0; i < 3; ++i) {
        meanP[i] /= double(pairs.size());
        meanN[i] /= double(pairs.size());
    }
    double pn[3][3] = {}, nn[3][3] = {};
    for (const auto& pair : pairs)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                pn[i][j] += (pair[i] - meanP[i]) * (pair[3 + j] - meanN[j]);
                nn[i][j] += (pair[3 + i] - meanN[i]) * (pair[3 + j] - meanN[j]);
            }
    double nnInverse[3][3], base[3][3];
    if (!BasicMath::Invert(nn, nnInverse))
        return 0.0;
    BasicMath::MatrixProduct(pn, nnInverse, base);
    return std::fabs(BasicMath::Determinant(base));
}

class GuiMenuRoad : public MainWindowWithData {
protected:
    static void SetUpTestSuite() { initSoQtForTests(); }
    void trigger(const char* text) { triggerOffered(*window, text); }
    // The menus show the state of the current data set's kind, and that kind is the step's.
    void expectState(int kind, const char* step)
    {
        const int current = registry->getCurrentHandle();
        ASSERT_GE(current, 0) << step;
        EXPECT_EQ(registry->getType(unsigned(current)), kind) << step;
        EXPECT_EQ(actionState(*window), kind == int(mrcH::MRCVOLUME) ? 3 : 2) << step;
    }

    void walkTheRoad(const Crystal& crystal);
    void expectEveryViewShowsCell0AndAnUnchangedEditKeepsTheFile(const Crystal& crystal, int volume,
                                                                 const std::string& hkl);

    PicturesGnuplot pictures;
    ScopedGnuplotRunner drawPictures{&pictures};
    ProgramServices services;
};

}  // namespace

// The road a new user walks on the crystal's tilt series, by the menus on every default: open,
// subtract the background, centre, refine the tilt axis, reconstruct, search the peaks, determine
// the cell, send the line of the crystal's type from the list of conventional cells, integrate and
// write the HKL file.
void GuiMenuRoad::walkTheRoad(const Crystal& crystal)
{
    double conventional[3][3], R[3][3], rows[3][3], primitive[3][3];
    cellFromParameters(crystal.a, crystal.b, crystal.c, crystal.alpha, crystal.beta, crystal.gamma, conventional);
    rotationFromSeed(crystal.orientationSeed, R);
    rotateRows(R, conventional, rows);
    combineRows(crystal.primitive, rows, primitive);
    LatticeTiltSeries spec = measuredAcquisition(192, 61, 2.0f, 29u);
    spec.inPlaneDegrees = crystal.inPlaneDegrees;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            spec.basis[r][i] = primitive[r][i];
    std::unique_ptr<TyxMRCData> made = spec.make();
    made->header.next = 152 * spec.tilts;
    // A camera's pixel size in reciprocal metres per pixel, so that cells read in Angstrom.
    for (int t = 0; t < spec.tilts; ++t)
        made->header.pixelsize[t] = 2.0e8f;
    const std::string file = writeDataSet(*made, data.file(std::string(crystal.stem) + ".mrc"));

    window->resize(1270, 960);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    trigger("&Open MRC file");
    expectState(mrcH::TILT_SERIES, "opened");

    prompts.expectMessage(QMessageBox::Information, "Substract Background")
        .expectMessage(QMessageBox::Question, "Substract Background", QMessageBox::Yes);
    trigger("&Substract Background");
    expectState(mrcH::TILT_SERIES, "background subtracted");
    EXPECT_EQ(registry->getFileName(registry->getCurrentHandle()).toStdString(),
              data.file(std::string(crystal.stem) + "_bg.mrc"));

    trigger("&Pattern centering");
    expectState(mrcH::TILT_SERIES, "centred");
    const int centred = registry->getCurrentHandle();

    // The tilt-axis dialog opens on the automatic search; START searches, the found angle goes into
    // "Manual input", and START again turns the series by it.
    trigger("&Refine Tilt Axis");
    RotateTiltAxisWidget* dialog = theVisibleWindow<RotateTiltAxisWidget>();
    ASSERT_NE(dialog, nullptr);
    QAbstractButton* start = buttonNamed(*dialog, "START");
    ASSERT_NE(start, nullptr);
    prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
    start->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(registry->getCurrentHandle(), centred) << "a search makes no data set";
    start = buttonNamed(*dialog, "START");
    ASSERT_NE(start, nullptr);
    start->click();
    QCoreApplication::processEvents();
    ASSERT_NE(registry->getCurrentHandle(), centred);
    expectState(mrcH::TILT_SERIES, "turned to the tilt axis");
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == "tilt axis search results - gnuplot image")
            widget->close();

    trigger("&3D interpolation");
    expectState(mrcH::MRCVOLUME, "reconstructed");
    Screenshot::saveWidget(*window, "menu_road_" + QLatin1String(crystal.stem) + "_reconstructed");
    const int volume = registry->getCurrentHandle();

    trigger("&Peak search");
    expectState(mrcH::MRCVOLUME, "peak search");
    ASSERT_NE(registry->getReflections(unsigned(volume)), nullptr);
    ASSERT_GT(registry->getReflections(unsigned(volume))->size(), 100u);

    trigger("&Cell determination");
    expectState(mrcH::MRCVOLUME, "cell determination");
    DiffVectorViewerWidget* differences = theVisibleWindow<DiffVectorViewerWidget>();
    ASSERT_NE(differences, nullptr);
    triggerOffered(*differences, "find cell");
    triggerOffered(*differences, "conventional setting");
    ConventionalCellWidget* conventionalCells = theVisibleWindow<ConventionalCellWidget>();
    ASSERT_NE(conventionalCells, nullptr);
    auto* list = conventionalCells->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    int line = -1;
    std::string lines;
    for (int i = 0; i < list->count(); ++i) {
        lines += list->itemText(i).toStdString() + "\n";
        if (line < 0 && list->itemText(i).contains(QLatin1String(crystal.typeText)))
            line = i;
    }
    ASSERT_GE(line, 0) << "the true type is offered:\n" << lines;
    list->setCurrentIndex(line);
    Screenshot::saveWidget(*conventionalCells, "menu_road_" + QLatin1String(crystal.stem) + "_conventional");
    // The lattice grid of the difference-vector window, on the conventional cell of the crystal's
    // type as the list sends it (carrying the reciprocal lattice's type, but listed under the
    // crystal's own): it calls the data set's reflections good, and none of its points lies off the
    // lattice.
    triggerOffered(*differences, "lattice grid");
    auto* grid = qobject_cast<GridViewerWidget*>(differences->latticeGridWindow());
    ASSERT_NE(grid, nullptr);
    const QString gridType = QString::fromStdString("  -  " + LatticeSymmetry::toStr(crystal.type));
    int gridLine = -1;
    for (int i = 0; i < grid->cellList()->count() && gridLine < 0; ++i)
        if (grid->cellList()->itemText(i).endsWith(gridType))
            gridLine = i;
    ASSERT_GE(gridLine, 0) << "the grid lists the type";
    grid->cellList()->setCurrentIndex(gridLine);
    ASSERT_NE(grid->viewer()->getCurrentCell(), nullptr);
    const UnitCell gridCell = *grid->viewer()->getCurrentCell();
    {
        SCOPED_TRACE("the lattice grid of the conventional cell");
        const GridViewer& viewer = *grid->viewer();
        int good = 0;
        for (const FlaggedPoint& p : viewer.reflectionPoints())
            good += p.flag ? 1 : 0;
        EXPECT_GE(double(good), 0.95 * double(viewer.reflectionPoints().size()))
            << good << " of " << viewer.reflectionPoints().size();
        double cellRows[3][3];
        gridCell.getBase(cellRows[0], cellRows[1], cellRows[2]);
        CellFrame::exchangeXY(cellRows[0], cellRows[1], cellRows[2]);
        // A grid point is on the lattice when its indices along the cell are whole and obey the
        // reflection condition of the crystal's lattice.
        int offLattice = 0;
        for (const FlaggedPoint& g : viewer.latticePoints()) {
            double x[3];
            coordinatesIn(cellRows, g.point.data(), x);
            bool whole = true;
            for (double v : x)
                whole = whole && std::fabs(v - std::round(v)) < 1e-6;
            offLattice += whole && crystal.condition(std::lround(x[0]), std::lround(x[1]), std::lround(x[2])) ? 0 : 1;
        }
        EXPECT_EQ(offLattice, 0) << "of " << viewer.latticePoints().size() << " grid points lie off the lattice";
    }
    if (Screenshot::wanted()) {
        grid->resize(900, 700);
        for (QAction* action : grid->findChildren<QAction*>())
            if (action->text() == "good reflections" || action->text() == "missing reflections")
                action->trigger();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid));
        grid->viewer()->getCamera()->orientation.setValue(SbRotation(SbVec3f(1, 1, 0), 0.8f));
        grid->viewer()->viewAll();
        QTest::qWait(300);
        Screenshot::save(pictureOfGrid(*grid), "menu_road_" + QLatin1String(crystal.stem) + "_grid");
    }
    grid->close();

    QAbstractButton* send = buttonNamed(*conventionalCells, "Sent to 3D Viewer");
    ASSERT_NE(send, nullptr);
    send->click();
    QCoreApplication::processEvents();

    // The data set's cell: the conventional cell of the crystal's type, which a reciprocal cell
    // carries as the reciprocal lattice's type.
    const UnitCell sent = *registry->getCell(volume, 0);
    {
        EXPECT_EQ(sent.getBravaisType(), reciprocalType(crystal.type)) << LatticeSymmetry::toStr(sent.getBravaisType());
        SCOPED_TRACE("the conventional cell sent");
        UnitCell niggli(sent);
        expectSameNiggliCell(niggli, rows);
    }
    EXPECT_TRUE(sameBase(flatBaseOf(gridCell), flatBaseOf(sent))) << "the grid showed the cell sent";

    const std::string hkl = data.file(std::string(crystal.stem) + ".hkl");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
        .expectSaveFile("Save hkl file", QString::fromStdString(hkl));
    trigger("&Peak integration");
    expectState(mrcH::MRCVOLUME, "indexed");
    ASSERT_TRUE(std::ifstream(hkl).good()) << "the HKL file is written";

    // cctbx reads the file with the strong reflections: the brighter half of those found, the
    // direct beam left out, at least nine in ten of them with their indices; and no record breaks
    // the reflection condition of the lattice sent.
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    const ReaderRun run = runIndependentReader("read_hklf4.py", {hkl});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::set<std::tuple<int, int, int>> read;
    std::size_t breaking = 0;
    for (const std::vector<double>& r : readerLines(run.output, "record")) {
        read.emplace(int(r.at(0)), int(r.at(1)), int(r.at(2)));
        breaking += crystal.condition(long(r.at(0)), long(r.at(1)), long(r.at(2))) ? 0 : 1;
    }
    EXPECT_EQ(breaking, 0u) << "of " << read.size() << " records break the centring of " << crystal.typeText;
    const ReflexVector& found = *registry->getReflections(unsigned(volume));
    std::vector<double> intensities;
    for (const Reflex* r : found)
        intensities.push_back(r->getIntensity());
    std::sort(intensities.begin(), intensities.end());
    const double median = intensities[intensities.size() / 2];
    std::size_t strong = 0, readBack = 0;
    for (const Reflex* r : found) {
        if (r->getIntensity() < median || (r->getH() == 0 && r->getK() == 0 && r->getL() == 0))
            continue;
        ++strong;
        readBack += read.count(std::make_tuple(r->getH(), r->getK(), r->getL())) ? 1 : 0;
    }
    ASSERT_GT(strong, 50u);
    EXPECT_GE(double(readBack), 0.9 * double(strong)) << readBack << " of " << strong;

    // The indices belong to the conventional cell sent, which stays the data set's cell 0: the base
    // fitted to the indexed positions has its reciprocal volume (the primitive cell's indices give a
    // multiple of it, a supercell's a fraction).
    const UnitCell& indexCell = *registry->getCell(volume, 0);
    EXPECT_TRUE(indexCell.equal(const_cast<UnitCell*>(&sent))) << "cell 0 stays as sent";
    EXPECT_EQ(indexCell.getBravaisType(), sent.getBravaisType());
    EXPECT_EQ(indexCell.getCellCase(), sent.getCellCase());
    const double conventionalVolume = std::fabs(BasicMath::Determinant(rows[0], rows[1], rows[2]));
    const int centreCode = registry->getParameter(unsigned(volume))->getWhichReflectionMiddleShouldUsed();
    EXPECT_NEAR(volumeOfTheIndexBase(found, centreCode), conventionalVolume, 0.03 * conventionalVolume);

    if (crystal.throughEveryView)
        expectEveryViewShowsCell0AndAnUnchangedEditKeepsTheFile(crystal, volume, hkl);

    Screenshot::saveWidget(*window, "menu_road_" + QLatin1String(crystal.stem) + "_indexed");

    // An Error message would have opened its box, which the script does not expect.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

namespace {

// The whole file, byte for byte.
std::string contentsOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The nine floats of the cell's base vectors in an MRC file's header, little-endian from byte 98.
std::vector<float> headerCellVectors(const std::string& file)
{
    const std::string bytes = contentsOf(file);
    std::vector<float> values;
    for (std::size_t i = 0; i < 9 && bytes.size() >= 98 + 4 * (i + 1); ++i) {
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b)
            bits = (bits << 8) | std::uint8_t(bytes[98 + 4 * i + std::size_t(b)]);
        float value;
        std::memcpy(&value, &bits, 4);
        values.push_back(value);
    }
    return values;
}

}  // namespace

// After the indexing every view of the data set shows its cell 0, the one sent: the cell editor,
// the Properties Area's cell tab, the 3D window and the header that "&Save MRC file" writes. An edit
// in the cell editor that changes nothing, "Scale" by 1 or a shown number typed again with one more
// digit, leaves the next HKL file as it was.
void GuiMenuRoad::expectEveryViewShowsCell0AndAnUnchangedEditKeepsTheFile(const Crystal& crystal, int volume,
                                                                          const std::string& hkl)
{
    const UnitCell cell0 = *registry->getCell(volume, 0);
    double base[3][3];
    cell0.getBase(base[0], base[1], base[2]);

    trigger("&View cell parameters");
    ChangeCellUiInstance* editor = theVisibleWindow<ChangeCellUiInstance>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->page(0), nullptr);
    {
        SCOPED_TRACE("the cell editor");
        double shown[3][3];
        editor->page(0)->reciprocalCell()->getBase(shown[0], shown[1], shown[2]);
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(shown[v][i], base[v][i]) << "vector " << v;
    }
    {
        SCOPED_TRACE("the Properties Area");
        auto* details = theVisibleWindow<ViewDataSetInfoWidget>();
        ASSERT_NE(details, nullptr);
        for (int v = 0; v < 3; ++v) {
            const QString text = QString::fromStdString(numberToString(base[v][0]) + " , " +
                                                        numberToString(base[v][1]) + " , " +
                                                        numberToString(base[v][2]));
            bool shown = false;
            for (QLabel* label : details->findChildren<QLabel*>())
                shown = shown || label->text() == text;
            EXPECT_TRUE(shown) << "vector " << v << ": " << text.toStdString();
        }
    }
    trigger("&3D Viewer");
    AxisMainWindow* axisWindow = theVisibleWindow<AxisMainWindow>();
    ASSERT_NE(axisWindow, nullptr);
    {
        SCOPED_TRACE("the 3D window");
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(axisWindow->viewer()->cellVector(0, v)[i], base[v][i]) << "vector " << v;
    }
    const std::string saved = data.file(std::string(crystal.stem) + "_saved.mrc");
    prompts.expectSaveFile("Save MRC file", QString::fromStdString(saved));
    trigger("&Save MRC file");
    {
        SCOPED_TRACE("the header written by \"&Save MRC file\"");
        const std::vector<float> header = headerCellVectors(saved);
        ASSERT_EQ(header.size(), 9u);
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(header[std::size_t(3 * v + i)], float(base[v][i])) << "vector " << v;
    }
    Screenshot::saveWidget(*window, "menu_road_" + QLatin1String(crystal.stem) + "_cell_views");

    SpaceTab* form = editor->page(0)->form();
    auto* factor = form->findChild<QDoubleSpinBox*>("scaleFactor");
    ASSERT_NE(factor, nullptr);
    factor->setValue(1.0);
    QAbstractButton* scale = buttonNamed(*form, "Scale");
    ASSERT_NE(scale, nullptr);
    scale->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(registry->getCell(volume, 0)->getBravaisType(), cell0.getBravaisType()) << "the edit kept the fit";
    EXPECT_EQ(registry->getCell(volume, 0)->getCellCase(), cell0.getCellCase());

    // Each length in both units and each vector component typed again as shown, with one more
    // digit: the same numbers, so the cell stays exactly as it is and keeps the fit it was sent with.
    const UnitCell beforeRetyping = *registry->getCell(volume, 0);
    const char* const fields[] = {"length1",   "length2",   "length3",   "vectorA_X", "vectorA_Y",
                                  "vectorA_Z", "vectorB_X", "vectorB_Y", "vectorB_Z", "vectorC_X",
                                  "vectorC_Y", "vectorC_Z"};
    for (const char* unit : {"pixel", "angstrom"}) {
        auto* button = buttonNamed(*form, unit);
        ASSERT_NE(button, nullptr) << unit;
        button->click();
        for (const char* name : fields) {
            if (std::string(unit) == "angstrom" && name[0] == 'v')
                continue;  // the vector fields are in pixels whatever the unit
            auto* field = form->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            const QString text = field->text();
            typeInto(field, text + (text.contains(QLatin1Char('.')) ? "0" : ".0"));
            QTest::keyClick(field, Qt::Key_Return);
            const UnitCell& now = *registry->getCell(volume, 0);
            EXPECT_TRUE(now.equal(const_cast<UnitCell*>(&beforeRetyping))) << unit << " " << name << " typed as "
                                                                   << field->text().toStdString();
            EXPECT_EQ(now.getBravaisType(), cell0.getBravaisType()) << unit << " " << name;
            EXPECT_EQ(now.getCellCase(), cell0.getCellCase()) << unit << " " << name;
            EXPECT_EQ(now.getQualityIndex(), cell0.getQualityIndex()) << unit << " " << name;
        }
    }
    QCoreApplication::processEvents();

    const std::string again = data.file(std::string(crystal.stem) + "_again.hkl");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
        .expectSaveFile("Save hkl file", QString::fromStdString(again));
    trigger("&Peak integration");
    const std::string first = contentsOf(hkl), second = contentsOf(again);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the HKL file after an edit that changed nothing differs: " << first.size()
                                 << " and " << second.size() << " bytes";
}

TEST_F(GuiMenuRoad, ByTheMenusOnTheDefaultsFromTheTiltSeriesToTheHKLFile)
{
    // A monoclinic crystal in an orientation of its own, its patterns turned by -17 degrees in the
    // image plane: the other road tests take the default lattice at +23.5 degrees.
    Crystal crystal{"monoclinic", 12.0, 15.0, 17.0, 90.0, 100.0, 90.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                    4711u,        -17.0, "mP", LATTICE::mP, anyIndices, false};
    walkTheRoad(crystal);
}

// Centred crystals: the reciprocal lattice holds the points of the conventional reciprocal cell
// whose indices obey the real lattice's reflection condition, spanned by the primitive rows given.
TEST_F(GuiMenuRoad, ACCentredCrystalIsIndexedInTheConventionalCellSentAndEveryViewShowsIt)
{
    // C-centred orthorhombic: h + k even, spanned by a* + b*, a* - b* and c*.
    Crystal crystal{"orthorhombicC", 10.0, 14.0, 16.0, 90.0, 90.0, 90.0, {{1, 1, 0}, {1, -1, 0}, {0, 0, 1}},
                    2027u,           31.0, "oC", LATTICE::oC, cCentred, true};
    walkTheRoad(crystal);
}

TEST_F(GuiMenuRoad, ABodyCentredCrystalIsIndexedInTheConventionalCellSent)
{
    // Body-centred orthorhombic: h + k + l even.
    Crystal crystal{"orthorhombicI", 8.0, 11.0, 14.0, 90.0, 90.0, 90.0, {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},
                    907u,            -47.0, "oI", LATTICE::oI, bodyCentred, false};
    walkTheRoad(crystal);
}

TEST_F(GuiMenuRoad, ARhombohedralCrystalIsIndexedInTheHexagonalCellSent)
{
    // Rhombohedral in the obverse hexagonal setting: -h + k + l a multiple of 3; the reciprocal
    // hexagonal cell has a* = b* at 60 degrees.
    Crystal crystal{"rhombohedral", 14.0, 14.0, 6.0, 90.0, 90.0, 60.0, {{1, 1, 0}, {0, 1, -1}, {0, 0, 3}},
                    3301u,          72.0, "hR", LATTICE::hR, rhombohedralObverse, true};
    walkTheRoad(crystal);
}
