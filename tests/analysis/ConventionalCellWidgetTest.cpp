// The list of conventional cells: the core's candidates line by line in Angstrom or pixels, one sent as cell 0.
#include "analysis/ConventionalCellWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AnalysisFixtures.h"
#include "CellWindowFixtures.h"
#include "OptionDialogFixtures.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/UnitCell.h"
#include "support/LogRecorder.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

const double kConventionalPixelSize = 2.0e8;  // as RegisteredDataSet's tilt series: 50 / d Angstrom for d pixels

using Cells = std::vector<std::unique_ptr<UnitCell>>;

// The reduced real cell of a body-centred cubic lattice (a = 4 Angstrom), turned so that the x and
// y components of every vector differ and a cell sent without the frame exchange would show.
UnitCell reducedBodyCentredCubic()
{
    const double c30 = std::cos(0.5236), s30 = std::sin(0.5236), c20 = std::cos(0.349), s20 = std::sin(0.349);
    auto turn = [&](double x, double y, double z, double* out) {
        const double y1 = c20 * y - s20 * z, z1 = s20 * y + c20 * z;  // about x by 20 degrees
        out[0] = c30 * x - s30 * y1;                                  // then about z by 30 degrees
        out[1] = s30 * x + c30 * y1;
        out[2] = z1;
    };
    double a[3], b[3], c[3];
    turn(-2, 2, 2, a);
    turn(2, -2, 2, b);
    turn(2, 2, -2, c);
    UnitCell cell(a, b, c, kConventionalPixelSize, true, true, LATTICE::aP);
    cell.normalize();
    return cell;
}

// The core's conventional cells of that lattice, best fit first, as the difference-vector window
// hands them over (real cells).
Cells bestConventionalCells(std::size_t count)
{
    UnitCell reduced = reducedBodyCentredCubic();
    std::vector<std::pair<double, UnitCell*>*> pairs;
    std::vector<UnitCell*> conventional;
    LatticeSymmetry().determineBravaisLattice(&reduced, &pairs, &conventional);
    for (auto* pair : pairs) {
        delete pair->second;
        delete pair;
    }
    std::stable_sort(conventional.begin(), conventional.end(), UnitCell::compareByQualityIndex);
    Cells cells;
    for (UnitCell* cell : conventional) {
        if (cells.size() < count)
            cells.emplace_back(cell);
        else
            delete cell;
    }
    return cells;
}

std::vector<UnitCell*> pointers(const Cells& cells)
{
    std::vector<UnitCell*> list;
    for (const auto& c : cells)
        list.push_back(c.get());
    return list;
}

QStringList lines(const ConventionalCellWidget& window)
{
    QStringList texts;
    auto* combo = window.findChild<QComboBox*>();
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QString informationOf(const UnitCell& cell) { return QString::fromStdString(cell.getCellInformationAsString()); }

// The other form of a cell, as the list computes it.
std::unique_ptr<UnitCell> otherForm(const UnitCell& cell) { return std::unique_ptr<UnitCell>(cell.getReciprocalCell()); }

QPushButton* sendButton(ConventionalCellWidget& window)
{
    return window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

TEST(ConventionalCellList, ShowsTheCoresCandidatesInTheirOrderWithTheirQualityInAngstromThenInPixels)
{
    Cells cells = bestConventionalCells(12);
    ASSERT_EQ(cells.size(), 12u);
    // The lattice is body-centred cubic: among the perfect fits the core proposes the cubic cell.
    const auto cubic = std::find_if(cells.begin(), cells.end(),
                                    [](const auto& c) { return c->getBravaisType() == LATTICE::cI; });
    ASSERT_NE(cubic, cells.end());
    const int cubicLine = int(cubic - cells.begin());
    EXPECT_NEAR((*cubic)->getQualityIndex(), 0.0, 1e-9);
    const std::size_t count = cells.size();
    // A reciprocal cell in the list is shown as its real cell under "angstrom".
    const Base reciprocal{12.5, 0.5, 0.0, -1.0, 11.0, 0.5, 0.0, 2.0, 14.0};
    cells.push_back(std::make_unique<UnitCell>(reciprocalCell(reciprocal, kConventionalPixelSize)));
    std::vector<UnitCell*> given = pointers(cells);

    ConventionalCellWidget window(&given, nullptr, 0, nullptr);
    EXPECT_EQ(window.windowTitle(), "List of conventional cells");
    EXPECT_TRUE(buttonWithText<QRadioButton>(window, "angstrom")->isChecked());
    EXPECT_FALSE(buttonWithText<QRadioButton>(window, "pixel")->isChecked());
    EXPECT_EQ(sendButton(window)->text(), "Sent to 3D Viewer");

    QStringList angstrom, pixels;
    for (std::size_t i = 0; i < count; ++i) {
        angstrom << informationOf(*cells[i]);
        pixels << informationOf(*otherForm(*cells[i]));
    }
    angstrom << informationOf(*otherForm(*cells[count]));
    pixels << informationOf(*cells[count]);
    EXPECT_EQ(lines(window), angstrom);
    // Each line opens with the candidate's quality index and names its Bravais type.
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(lines(window)[int(i)].startsWith(QString::fromStdString(
            numberToString(cells[i]->getQualityIndex()) + ".  a=")))
            << lines(window)[int(i)].toStdString();
        EXPECT_TRUE(lines(window)[int(i)].endsWith(
            QString::fromStdString("  -  " + LatticeSymmetry::toStr(cells[i]->getBravaisType()))));
    }
    EXPECT_TRUE(lines(window)[cubicLine].endsWith("a=4  b=4  c=4  alpha=90  beta=90  gamma=90  -  5  -  cI"))
        << lines(window)[cubicLine].toStdString();

    QTest::mouseClick(buttonWithText<QRadioButton>(window, "pixel"), Qt::LeftButton);
    EXPECT_EQ(lines(window), pixels);
    // The centred real lattice has the other centring in reciprocal space: cI becomes cF.
    EXPECT_TRUE(lines(window)[cubicLine].endsWith("a=12.5  b=12.5  c=12.5  alpha=90  beta=90  gamma=90  -  5  -  cF"))
        << lines(window)[cubicLine].toStdString();
    EXPECT_TRUE(buttonWithText<QRadioButton>(window, "pixel")->isChecked());
    EXPECT_FALSE(buttonWithText<QRadioButton>(window, "angstrom")->isChecked());

    QTest::mouseClick(buttonWithText<QRadioButton>(window, "angstrom"), Qt::LeftButton);
    EXPECT_EQ(lines(window), angstrom);
}

TEST(ConventionalCellList, SwitchingTheUnitKeepsTheSelectedLine)
{
    Cells cells = bestConventionalCells(5);
    std::vector<UnitCell*> given = pointers(cells);
    ConventionalCellWidget window(&given, nullptr, 0, nullptr);
    auto* combo = window.findChild<QComboBox*>();
    for (int selected : {0, 3, 4}) {
        combo->setCurrentIndex(selected);
        QTest::mouseClick(buttonWithText<QRadioButton>(window, "pixel"), Qt::LeftButton);
        EXPECT_EQ(combo->currentIndex(), selected);
        EXPECT_EQ(combo->currentText(), informationOf(*otherForm(*cells[std::size_t(selected)])));
        QTest::mouseClick(buttonWithText<QRadioButton>(window, "angstrom"), Qt::LeftButton);
        EXPECT_EQ(combo->currentIndex(), selected);
        EXPECT_EQ(combo->currentText(), informationOf(*cells[std::size_t(selected)]));
    }
}

// Shown as the program shows it (no size of its own), the list reads every line in full in either
// unit: the line ends with the Bravais type ("- 23 - oC"), which the user chooses by.
TEST(ConventionalCellList, EveryLineReadsInFullInEitherUnit)
{
    Cells cells = bestConventionalCells(8);
    std::vector<UnitCell*> given = pointers(cells);
    ConventionalCellWidget window(&given, nullptr, 0, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* combo = window.findChild<QComboBox*>();
    for (const char* unit : {"angstrom", "pixel", "angstrom"}) {
        QTest::mouseClick(buttonWithText<QRadioButton>(window, unit), Qt::LeftButton);
        QCoreApplication::processEvents();
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        const int room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        ASSERT_GT(combo->count(), 1);
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), room)
                << unit << ": line " << i << " cut: " << combo->itemText(i).toStdString();
        EXPECT_LE(combo->mapTo(&window, QPoint(combo->width(), 0)).x(), window.width()) << "inside the window";
    }
}

// The cell sent is the reciprocal form of the chosen line, whatever unit is shown, taken into the
// data set's frame; the hub stores it as cell 0 and in the header, and the list stays open.
TEST(ConventionalCellList, SendsTheChosenCellsReciprocalFormInTheDataSetsFrameAsCell0)
{
    RegisteredDataSet data(new ReflexVector());
    CellShell shell;
    std::unique_ptr<UiInstanceHandler> hub = hubFor(shell);
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const Base cell1Before = flatBaseOf(*registry->getCell(data.handle, 1));

    Cells cells = bestConventionalCells(3);
    const Base reciprocal{12.5, 0.5, 0.0, -1.0, 11.0, 0.5, 0.0, 2.0, 14.0};
    cells.push_back(std::make_unique<UnitCell>(reciprocalCell(reciprocal, kConventionalPixelSize)));
    cells.back()->setBravaisType(LATTICE::mP);
    // The body-centred cubic cell itself, last: its reciprocal cell, the one stored, is cF.
    for (auto& candidate : bestConventionalCells(44))
        if (candidate->getBravaisType() == LATTICE::cI && cells.size() == 4)
            cells.push_back(std::move(candidate));
    ASSERT_EQ(cells.size(), 5u);
    // What is expected of each line, computed before the caller's cells go.
    std::vector<std::unique_ptr<UnitCell>> expected;
    for (std::size_t i = 0; i < 3; ++i)
        expected.push_back(otherForm(*cells[i]));
    expected.push_back(std::make_unique<UnitCell>(*cells[3]));
    expected.push_back(otherForm(*cells[4]));
    // The line in Angstrom as the user reads it: the real cell with the real lattice's type.
    std::vector<std::string> realLines;
    for (std::size_t i : {0, 1, 2, 4})
        realLines.push_back(cells[i]->getCellInformationAsString());
    realLines.insert(realLines.begin() + 3, otherForm(*cells[3])->getCellInformationAsString());
    ASSERT_EQ(expected[4]->getBravaisType(), LATTICE::cF) << "the body-centred lattice's reciprocal";
    std::vector<UnitCell*> given = pointers(cells);
    ConventionalCellWidget window(&given, hub.get(), unsigned(data.handle), nullptr);
    // The list was read, not kept.
    cells.clear();
    window.show();
    auto* combo = window.findChild<QComboBox*>();

    struct Case {
        int line;
        bool pixels;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}, Case{3, false}, Case{4, true}}) {
        SCOPED_TRACE(c.line);
        combo->setCurrentIndex(c.line);
        QTest::mouseClick(buttonWithText<QRadioButton>(window, c.pixels ? "pixel" : "angstrom"), Qt::LeftButton);
        LogRecorder log;
        QTest::mouseClick(sendButton(window), Qt::LeftButton);
        // Whatever unit the list shows, the log names the chosen cell in Angstrom with its line's type.
        EXPECT_TRUE(log.contains("Sent to 3D Viewer: cell 0 of data set " +
                                     registry->getVolumeName(data.handle).toStdString() + " set to " +
                                     realLines[std::size_t(c.line)],
                                 KRV::Normal));

        const UnitCell& want = *expected[std::size_t(c.line)];
        const UnitCell* stored = registry->getCell(data.handle, 0);
        EXPECT_TRUE(sameBase(flatBaseOf(*stored), exchangedXY(flatBaseOf(want))));
        EXPECT_FALSE(stored->isRealCell());
        EXPECT_EQ(stored->isPrimitiv(), want.isPrimitiv());
        // Taking the cell into the data set's frame keeps the lattice's fit.
        EXPECT_EQ(stored->getBravaisType(), want.getBravaisType());
        EXPECT_EQ(stored->getQualityIndex(), want.getQualityIndex());
        EXPECT_EQ(stored->getCellCase(), want.getCellCase());
        const float* header = registry->getVolumeByHandle(data.handle)->header.cellBaseVectors;
        const Base sent = flatBaseOf(*stored);
        for (int i = 0; i < 9; ++i)
            EXPECT_FLOAT_EQ(header[i], float(sent[std::size_t(i)]));
        EXPECT_EQ(flatBaseOf(*registry->getCell(data.handle, 1)), cell1Before);
        EXPECT_TRUE(window.isVisible());
    }
    screenshotIfAsked(window, "conventional_cells");
}

TEST(ConventionalCellList, WithoutCandidatesSendsNothingAndCancelOnlyHides)
{
    RegisteredDataSet data(new ReflexVector());
    CellShell shell;
    std::unique_ptr<UiInstanceHandler> hub = hubFor(shell);
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const Base before = flatBaseOf(*registry->getCell(data.handle, 0));

    std::vector<UnitCell*> none;
    std::vector<UnitCell*> onlyNull{nullptr};
    for (std::vector<UnitCell*>* list : {&none, &onlyNull, static_cast<std::vector<UnitCell*>*>(nullptr)}) {
        ConventionalCellWidget window(list, hub.get(), unsigned(data.handle), nullptr);
        window.show();
        EXPECT_EQ(window.findChild<QComboBox*>()->count(), 0);
        QTest::mouseClick(sendButton(window), Qt::LeftButton);
        EXPECT_EQ(flatBaseOf(*registry->getCell(data.handle, 0)), before);

        QTest::mouseClick(window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    }
}

}  // namespace
