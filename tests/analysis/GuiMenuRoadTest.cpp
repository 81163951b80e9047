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
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../krvcore_cell/CellTestSupport.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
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

// An angle up to the sign of one of its vectors.
double folded(double degrees)
{
    return std::min(degrees, 180.0 - degrees);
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

    PicturesGnuplot pictures;
    ScopedGnuplotRunner drawPictures{&pictures};
    ProgramServices services;
};

}  // namespace

TEST_F(GuiMenuRoad, ByTheMenusOnTheDefaultsFromTheTiltSeriesToTheHKLFile)
{
    // A monoclinic crystal (reciprocal cell in pixels) in an orientation of its own, its patterns
    // turned by -17 degrees in the image plane: the other road tests take the default lattice at
    // +23.5 degrees.
    double conventional[3][3], R[3][3], rows[3][3];
    cellFromParameters(12.0, 15.0, 17.0, 90.0, 100.0, 90.0, conventional);
    rotationFromSeed(4711u, R);
    rotateRows(R, conventional, rows);
    LatticeTiltSeries spec = measuredAcquisition(192, 61, 2.0f, 29u);
    spec.inPlaneDegrees = -17.0;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            spec.basis[r][i] = rows[r][i];
    std::unique_ptr<TyxMRCData> made = spec.make();
    made->header.next = 152 * spec.tilts;
    // A camera's pixel size in reciprocal metres per pixel, so that cells read in Angstrom.
    for (int t = 0; t < spec.tilts; ++t)
        made->header.pixelsize[t] = 2.0e8f;
    const std::string file = writeDataSet(*made, data.file("monoclinic.mrc"));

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
    EXPECT_EQ(registry->getFileName(registry->getCurrentHandle()).toStdString(), data.file("monoclinic_bg.mrc"));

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
        window->grab().save(QString::fromLatin1(folder) + "/menu_road_reconstructed.png");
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
        if (line < 0 && list->itemText(i).contains("mP"))
            line = i;
    }
    ASSERT_GE(line, 0) << "the true type is offered:\n" << lines;
    list->setCurrentIndex(line);
    QAbstractButton* send = buttonNamed(*conventionalCells, "Sent to 3D Viewer");
    ASSERT_NE(send, nullptr);
    send->click();
    QCoreApplication::processEvents();

    // The data set's cell: the crystal's within 2 % in lengths and 1.5 degrees in angles, compared as
    // Niggli cells, and its Bravais type.
    {
        UnitCell found(registry->getCell(volume, 0));
        EXPECT_EQ(found.getBravaisType(), LATTICE::mP) << LatticeSymmetry::toStr(found.getBravaisType());
        UnitCell truth = cellOfRows(rows);
        ASSERT_TRUE(NiggliReduction().niggliReduction(&found, 0));
        ASSERT_TRUE(NiggliReduction().niggliReduction(&truth, 0));
        const double lengths[3] = {found.getLengthOfA(), found.getLengthOfB(), found.getLengthOfC()};
        const double trueLengths[3] = {truth.getLengthOfA(), truth.getLengthOfB(), truth.getLengthOfC()};
        const double angles[3] = {found.getAlpha(), found.getBeta(), found.getGamma()};
        const double trueAngles[3] = {truth.getAlpha(), truth.getBeta(), truth.getGamma()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(lengths[i], trueLengths[i], 0.02 * trueLengths[i]) << "length " << i;
            EXPECT_NEAR(folded(angles[i]), folded(trueAngles[i]), 1.5) << "angle " << i;
        }
    }

    const std::string hkl = data.file("monoclinic.hkl");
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

    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        window->grab().save(QString::fromLatin1(folder) + "/menu_road_indexed.png");

    // An Error message would have opened its box, which the script does not expect.
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}
