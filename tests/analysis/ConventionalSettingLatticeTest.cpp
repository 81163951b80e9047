// "conventional setting" offers the crystal's own lattice whatever primitive basis the data set holds:
// for the crystal whose cell the cell determination stores unreduced, given as its Niggli cell, as
// bases that are not reduced and as the cell the cell determination stores from its reflections, the
// window's own action lists the lattice's type with its conventional cell, and the list sends the
// chosen line. The ranking itself is tested over every Bravais type with the core's cells.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../krvcore_cell/CellTestSupport.h"
#include "../krvcore_cell/NiggliCellMatch.h"
#include "../shell/MainWindowFixture.h"
#include "AnalysisFixtures.h"
#include "OptionDialogFixtures.h"
#include "ProgramServices.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "gui_support/WorkspaceShellView.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/NiggliReduction.h"
#include "shell/AppInterface.h"
#include "support/LogRecorder.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "viewers/SoQtForTests.h"

namespace {

// A lattice by its conventional real cell (Angstrom, degrees) and a lattice
// character whose matrix turns a primitive cell of it into that cell (the identity for a primitive
// lattice); the seed of its orientation among the reflections.
struct Crystal {
    CentredLattice lattice;
    std::uint32_t orientation;
    // Whether the cell determination stores, in that orientation, a primitive cell that is no reduced
    // cell, as it did for the crystal of the report.
    bool storesUnreducedCell;
};

const Crystal kCrystals[] = {
    // The crystal of the report, in an orientation where the cell determination stores the
    // unreduced cell seen there (7.95 6.49 6.49 Angstrom, 75.0 121.0 121.0 degrees).
    {{"oF", 26, LATTICE::oF, 4, 7.9, 10.3, 12.1, 90.0, 90.0, 90.0, faceCentred}, 3u, true},
};

using Matrix = double[3][3];

void copyRows(const Matrix from, Matrix to)
{
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            to[r][k] = from[r][k];
}

// A primitive real basis of the crystal's lattice, turned into a general orientation.
void primitiveRows(const Crystal& crystal, Matrix rows)
{
    double R[3][3];
    rotationFromSeed(crystal.orientation, R);
    rotateRows(R, sentLattice(crystal.lattice).reduced, rows);
}

// The Niggli cell of the rows, as rows.
void niggliRows(const Matrix rows, Matrix reduced)
{
    UnitCell cell = cellOfRows(rows);
    ASSERT_TRUE(NiggliReduction().niggliReduction(&cell, 0));
    cell.getBase(reduced[0], reduced[1], reduced[2]);
}

// One cell line of the list: its Bravais type and the cell it names.
struct ListLine {
    std::string text;
    std::string type;
    double lengths[3];
    double angles[3];
};

bool parseLine(const QString& text, ListLine& line)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\S+\\.  a=(\\S+)  b=(\\S+)  c=(\\S+)  alpha=(\\S+)  beta=(\\S+)  gamma=(\\S+)"
                       "  -  \\S+  -  (.+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    line.text = text.toStdString();
    for (int i = 0; i < 3; ++i) {
        line.lengths[i] = match.captured(1 + i).toDouble();  // QString reads the C locale's numbers
        line.angles[i] = match.captured(4 + i).toDouble();
    }
    line.type = match.captured(7).toStdString();
    return true;
}

// The program's windows on one data set of the crystal: the facade, its window hub and the
// services of the viewers and analyses, in a private working directory.
class ConventionalSettingOfEveryBasis : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { initSoQtForTests(); }
    void SetUp() override { main.hub = &hub; }

    // The difference-vector window the facade opens on the data set's stored cell.
    DiffVectorViewerWidget* openedViewer(int handle)
    {
        const auto viewers = [] {
            std::set<DiffVectorViewerWidget*> all;
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* viewer = qobject_cast<DiffVectorViewerWidget*>(widget))
                    all.insert(viewer);
            return all;
        };
        const std::set<DiffVectorViewerWidget*> before = viewers();
        facade.DetermineCell(handle);
        QCoreApplication::processEvents();
        DiffVectorViewerWidget* opened = nullptr;
        for (DiffVectorViewerWidget* viewer : viewers())
            if (!before.count(viewer)) {
                EXPECT_EQ(opened, nullptr) << "one window opened";
                opened = viewer;
            }
        return opened;
    }

    ScratchDir folder;
    ScopedWorkingDirectory cwd{folder.path()};
    ProgramServices services;
    WorkspaceShellView main;
    UiInstanceHandler hub{&main};
    AppInterface facade{&main, &hub};
};

}  // namespace

TEST_P(ConventionalSettingOfEveryBasis, OffersTheCrystalsTypeWithItsCell)
{
    const Crystal& planted = kCrystals[GetParam()];
    const CentredLattice& crystal = planted.lattice;
    double real[3][3], niggli[3][3];
    primitiveRows(planted, real);
    niggliRows(real, niggli);

    // The reflections of the reciprocal lattice, the shortest of its vectors 9 px long; the camera's
    // pixel size such that the cells read in the crystal's Angstrom.
    double reciprocal[3][3];
    dualRows(niggli, reciprocal);
    UnitCell reciprocalNiggli = cellOfRows(reciprocal);
    ASSERT_TRUE(NiggliReduction().niggliReduction(&reciprocalNiggli, 0));
    const double pixelsPerInverseAngstrom = 9.0 / reciprocalNiggli.getLengthOfA();
    const double pixelSize = 1e10 / pixelsPerInverseAngstrom;
    Rows rows;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rows[std::size_t(r)][std::size_t(k)] = reciprocal[r][k] * pixelsPerInverseAngstrom;
    RegisteredDataSet set(latticeReflections(rows, 50.0, 0.02, 7), float(pixelSize));
    set.parameter()->setReflexOptionsChanged(false);
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    // The hub's place of the data set, added right after its registration as the program does.
    hub.AddVolume();
    // The window and its list go with the data set, as the hub releases them in the program.
    struct ViewerRelease {
        UiInstanceHandler& hub;
        int handle;
        ~ViewerRelease() { hub.deleteDiffVecSpaceView(unsigned(handle)); }
    } release{hub, set.handle};

    // The stored cell as the program holds it: a reciprocal cell in pixels in the data set's frame.
    const auto storedCellOf = [&](const Matrix realRows) {
        double r[3][3];
        dualRows(realRows, r);
        for (auto& row : r)
            for (double& x : row)
                x *= pixelsPerInverseAngstrom;
        CellFrame::exchangeXY(r[0], r[1], r[2]);
        return UnitCell(r[0], r[1], r[2], pixelSize, false, true, LATTICE::aP);
    };
    const auto withSum = [&](int replaced, int added, Matrix out) {
        copyRows(niggli, out);
        for (int k = 0; k < 3; ++k)
            out[replaced][k] += niggli[added][k];
    };
    double cPlusA[3][3], aPlusB[3][3], bMinusC[3][3];
    withSum(2, 0, cPlusA);
    withSum(0, 1, aPlusB);
    copyRows(niggli, bMinusC);
    for (int k = 0; k < 3; ++k)
        bMinusC[1][k] -= niggli[2][k];

    struct Given {
        const char* what;
        const double (*rows)[3];  // null: the cell the cell determination stores
    };
    const Given givens[] = {
        {"the cell determination's stored cell", nullptr},
        {"the Niggli cell", niggli},
        {"the Niggli cell with c + a for c", cPlusA},
        {"the Niggli cell with a + b for a", aPlusB},
        {"the Niggli cell with b - c for b", bMinusC},
    };
    for (const Given& given : givens) {
        SCOPED_TRACE(given.what);
        DiffVectorViewerWidget* viewer = nullptr;
        if (!given.rows) {
            viewer = openedViewer(set.handle);
            ASSERT_FALSE(set.parameter()->getCellOptionsChanged()) << "the cell determination ran";
        } else {
            double r[3][3];
            copyRows(given.rows, r);
            UnitCell cell = storedCellOf(r);
            hub.SetCell(unsigned(set.handle), 0, &cell);
            viewer = openedViewer(set.handle);
        }
        ASSERT_NE(viewer, nullptr);
        // Whether the ranking starts from a reduced cell: one whose lengths add up to its Niggli
        // cell's (the shortest basis) within the noise of the data.
        std::unique_ptr<UnitCell> stored(registry->getCell(set.handle, 0)->getReciprocalCell());
        UnitCell storedNiggli(*stored);
        ASSERT_TRUE(NiggliReduction().niggliReduction(&storedNiggli, 0));
        const auto lengthSum = [](const UnitCell& c) {
            return c.getLengthOfA() + c.getLengthOfB() + c.getLengthOfC();
        };
        const bool reduced = lengthSum(*stored) <= 1.005 * lengthSum(storedNiggli);
        SCOPED_TRACE("stored real cell " + stored->getCellInformationAsString() +
                     (reduced ? ", reduced" : ", not reduced"));
        if (!given.rows && planted.storesUnreducedCell) {
            EXPECT_FALSE(reduced) << "the cell determination's cell of the report";
        }

        triggerOffered(*viewer, "conventional setting");
        auto* list = viewer->findChild<ConventionalCellWidget*>();
        ASSERT_NE(list, nullptr);
        auto* lines = list->findChild<QComboBox*>();
        ASSERT_NE(lines, nullptr);
        int chosen = -1;
        std::string all;
        for (int i = 0; i < lines->count(); ++i) {
            ListLine line;
            ASSERT_TRUE(parseLine(lines->itemText(i), line)) << lines->itemText(i).toStdString();
            all += line.text + "\n";
            const bool ownType = line.type == LatticeSymmetry::toStr(crystal.type);
            if (chosen < 0 && ownType && sameConventionalCell(line.lengths, line.angles, crystal))
                chosen = i;
        }
        ASSERT_GE(chosen, 0) << "no line of the crystal's type " << crystal.name << " with its cell:\n" << all;

        // Sent, the data set holds the reciprocal form of that cell, and the log names the line.
        lines->setCurrentIndex(chosen);
        LogRecorder log;
        list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(registry->getCell(set.handle, 0)->getBravaisType(), reciprocalType(crystal.type));
        EXPECT_TRUE(log.contains(" set to " + lines->itemText(chosen).toStdString(), KRV::Normal));
        if (!given.rows)
            screenshotIfAsked(*list, (std::string("conventional_setting_") + crystal.name).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(BravaisTypes, ConventionalSettingOfEveryBasis, ::testing::Range(0, int(std::size(kCrystals))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kCrystals[info.param].lattice.name);
                         });
