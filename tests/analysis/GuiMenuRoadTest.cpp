// The road a new user walks by the menus alone, on every default: a tilt series of a known crystal
// from "&Open MRC file" to the HKL file, with the menus following each step's data set.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../krvcore_cell/CellTestSupport.h"
#include "../krvcore_cell/NiggliCellMatch.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "support/IndependentReader.h"
#include "support/LatticeTiltSeries.h"
#include "support/PicturesGnuplot.h"
#include "support/TestDependency.h"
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
// lattice's primitive cell in that cell's indices, the orientation and the line of the list of
// conventional cells that names its type.
struct Crystal {
    const char* stem;
    double a, b, c, alpha, beta, gamma;  // the conventional reciprocal cell, pixels and degrees
    int primitive[3][3];
    std::uint32_t orientationSeed;
    double inPlaneDegrees;
    const char* typeText;
    LATTICE::BravaisTypes type;
};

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
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        window->grab().save(QString::fromLatin1(folder) + "/menu_road_" + QLatin1String(crystal.stem) +
                            "_reconstructed.png");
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
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        conventionalCells->grab().save(QString::fromLatin1(folder) + "/menu_road_" + QLatin1String(crystal.stem) +
                                       "_conventional.png");
    QAbstractButton* send = buttonNamed(*conventionalCells, "Sent to 3D Viewer");
    ASSERT_NE(send, nullptr);
    send->click();
    QCoreApplication::processEvents();

    // The data set's cell: the conventional cell of the crystal's type.
    {
        const UnitCell& sent = *registry->getCell(volume, 0);
        EXPECT_EQ(sent.getBravaisType(), crystal.type) << LatticeSymmetry::toStr(sent.getBravaisType());
        SCOPED_TRACE("the conventional cell sent");
        UnitCell niggli(sent);
        expectSameNiggliCell(niggli, rows);
    }

    const std::string hkl = data.file(std::string(crystal.stem) + ".hkl");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::Yes)
        .expectSaveFile("Save hkl file", QString::fromStdString(hkl));
    trigger("&Peak integration");
    expectState(mrcH::MRCVOLUME, "indexed");
    ASSERT_TRUE(std::ifstream(hkl).good()) << "the HKL file is written";

    // cctbx reads the file with the strong reflections: the brighter half of those found, the
    // direct beam left out, at least nine in ten of them with their indices.
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    const ReaderRun run = runIndependentReader("read_hklf4.py", {hkl});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::set<std::tuple<int, int, int>> read;
    for (const std::vector<double>& r : readerLines(run.output, "record"))
        read.emplace(int(r.at(0)), int(r.at(1)), int(r.at(2)));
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

    // The indices belong to the lattice's primitive cell, which became the data set's cell 0: the
    // base fitted to the indexed positions has its reciprocal volume (a supercell's indices give a
    // fraction of it), and the cell is that primitive cell with the type it was sent with.
    const UnitCell& indexCell = *registry->getCell(volume, 0);
    EXPECT_TRUE(indexCell.isPrimitiv());
    EXPECT_EQ(indexCell.getBravaisType(), crystal.type) << LatticeSymmetry::toStr(indexCell.getBravaisType());
    {
        SCOPED_TRACE("the cell of the indices");
        UnitCell niggli(indexCell);
        expectSameNiggliCell(niggli, primitive);
    }
    const double primitiveVolume = std::fabs(BasicMath::Determinant(primitive[0], primitive[1], primitive[2]));
    const int centreCode = registry->getParameter(unsigned(volume))->getWhichReflectionMiddleShouldUsed();
    EXPECT_NEAR(volumeOfTheIndexBase(found, centreCode), primitiveVolume, 0.03 * primitiveVolume);

    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        window->grab().save(QString::fromLatin1(folder) + "/menu_road_" + QLatin1String(crystal.stem) + "_indexed.png");

    // An Error message would have opened its box, which the script does not expect.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(GuiMenuRoad, ByTheMenusOnTheDefaultsFromTheTiltSeriesToTheHKLFile)
{
    // A monoclinic crystal in an orientation of its own, its patterns turned by -17 degrees in the
    // image plane: the other road tests take the default lattice at +23.5 degrees.
    const int identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Crystal crystal{"monoclinic", 12.0, 15.0, 17.0, 90.0, 100.0, 90.0, {}, 4711u, -17.0, "mP", LATTICE::mP};
    std::copy(&identity[0][0], &identity[0][0] + 9, &crystal.primitive[0][0]);
    walkTheRoad(crystal);
}

TEST_F(GuiMenuRoad, ACentredCrystalIsIndexedInThePrimitiveCellOfItsLattice)
{
    // C-centred orthorhombic: the reciprocal lattice holds the points of its conventional reciprocal
    // cell with h + k even, spanned by a* + b*, a* - b* and c*.
    const int cCentred[3][3] = {{1, 1, 0}, {1, -1, 0}, {0, 0, 1}};
    Crystal crystal{"orthorhombicC", 10.0, 14.0, 16.0, 90.0, 90.0, 90.0, {}, 2027u, 31.0, "oC", LATTICE::oC};
    std::copy(&cCentred[0][0], &cCentred[0][0] + 9, &crystal.primitive[0][0]);
    walkTheRoad(crystal);
}
