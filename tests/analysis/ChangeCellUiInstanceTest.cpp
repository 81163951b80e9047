// The cell editor dock as the window hub builds it: both cells by parameters and base vectors, each edit stored at once.
#include "analysis/ChangeCellUiInstance.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnalysisFixtures.h"
#include "CellWindowFixtures.h"
#include "OptionDialogFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "analysis/ChangeCellTabWidget.h"
#include "analysis/SpaceTab.h"
#include "gui_support/Screenshot.h"
#include "gui_support/ScriptedPrompts.h"
#include "support/LogRecorder.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

const double kPixelSize = 2.0e8;  // RegisteredDataSet's tilt series: 50 / d Angstrom for d pixels

// Reciprocal cells in pixels, oblique, and with more digits than the form shows.
const Base kCell0{10.123456789, 1.0, 0.0, 0.5, 12.0, 0.0, 0.0, 1.0, 14.0};
const Base kCell1{8.0, 0.0, 0.0, 0.0, 9.0, 0.0, 0.0, 0.0, 10.0};

const char* const kVectorFields[9] = {"vectorA_X", "vectorA_Y", "vectorA_Z", "vectorB_X", "vectorB_Y",
                                      "vectorB_Z", "vectorC_X", "vectorC_Y", "vectorC_Z"};

QString shown(double value) { return QString::fromStdString(numberToString(value)); }

std::unique_ptr<UnitCell> realOf(const UnitCell& reciprocal)
{
    return std::unique_ptr<UnitCell>(reciprocal.getReciprocalCell());
}

double lengthOf(const UnitCell& cell, int vector)
{
    return std::sqrt(vector == 0 ? cell.getA() : vector == 1 ? cell.getB() : cell.getC());
}

struct Sent {
    unsigned int handle;
    int cellNumber;
    Base base;
};

// A data set with two known cells, the hub, and the editor the hub built for it and docked.
class CellEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousServices = AnalysisServices::install(&services);
        data = std::make_unique<RegisteredDataSet>(new ReflexVector());
        hub = hubFor(shell);
        setCell(0, kCell0);
        setCell(1, kCell1);
        shell.show();
        shell.area->showCellEditor(true, int(handle()));
        editor = shell.properties->findChild<ChangeCellUiInstance*>();
        ASSERT_TRUE(editor);
        // Laid out as on screen, so that clicks land on the buttons.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
        QCoreApplication::processEvents();
        QObject::connect(editor, &ChangeCellUiInstance::fireSaveCell, [this](uint h, int n, UnitCell* cell) {
            sent.push_back({h, n, flatBaseOf(*cell)});
        });
    }
    void TearDown() override
    {
        hub.reset();
        AnalysisServices::install(previousServices);
    }

    unsigned int handle() const { return unsigned(data->handle); }
    UnitCell* stored(int cellNumber) const { return MRCDataHandler::getInstance()->getCell(data->handle, cellNumber); }
    void setCell(int cellNumber, const Base& base)
    {
        UnitCell cell = reciprocalCell(base, kPixelSize);
        hub->SetCell(handle(), cellNumber, &cell);
    }
    SpaceTab* form(int cellNumber) const { return editor->page(cellNumber)->form(); }
    QLineEdit* field(int cellNumber, const char* name) const
    {
        auto* f = form(cellNumber)->findChild<QLineEdit*>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    // Clicks the round button itself: the radio button is wider than its label, and a click
    // beside the label does nothing.
    void choose(int cellNumber, const char* unit)
    {
        QRadioButton* button = buttonWithText<QRadioButton>(*form(cellNumber), unit);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    }
    // Types the text and presses Return, as a user finishes an entry.
    void enter(int cellNumber, const char* name, const QString& text)
    {
        QLineEdit* f = field(cellNumber, name);
        typeInto(f, text);
        QTest::keyClick(f, Qt::Key_Return);
    }
    void scaleBy(int cellNumber, double factor)
    {
        form(cellNumber)->findChild<QDoubleSpinBox*>("scaleFactor")->setValue(factor);
        QTest::mouseClick(buttonWithText<QPushButton>(*form(cellNumber), "Scale"), Qt::LeftButton);
    }
    // The form of the page shows the cell: lengths, angles and volume of the shown form, the
    // reciprocal base vectors.
    void expectShows(int cellNumber, const UnitCell& reciprocal, bool pixels)
    {
        std::unique_ptr<UnitCell> real = realOf(reciprocal);
        const UnitCell& parameterCell = pixels ? reciprocal : *real;
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(field(cellNumber, ("length" + std::to_string(v + 1)).c_str())->text(),
                      shown(lengthOf(parameterCell, v)));
        EXPECT_EQ(field(cellNumber, "alpha")->text(), shown(parameterCell.getAlpha()));
        EXPECT_EQ(field(cellNumber, "beta")->text(), shown(parameterCell.getBeta()));
        EXPECT_EQ(field(cellNumber, "gamma")->text(), shown(parameterCell.getGamma()));
        EXPECT_EQ(field(cellNumber, "volume")->text().toDouble(),
                  std::trunc(std::fabs(parameterCell.getDeterminant())));
        const Base base = flatBaseOf(reciprocal);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(field(cellNumber, kVectorFields[i])->text(), shown(base[std::size_t(i)])) << kVectorFields[i];
    }

    AnalysisServicesImpl services;
    AnalysisServices* previousServices = nullptr;
    std::unique_ptr<RegisteredDataSet> data;
    CellShell shell;
    std::unique_ptr<UiInstanceHandler> hub;
    ChangeCellUiInstance* editor = nullptr;
    std::vector<Sent> sent;
};

TEST_F(CellEditorTest, TheHubDocksAnEditorWhosePagesShowTheDataSetsTwoCellsInAngstrom)
{
    EXPECT_EQ(editor->windowTitle(), QString::number(handle()) + ": edit / change cell informations");
    EXPECT_EQ(shell.propertyDock->isVisible(), true);
    ASSERT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->tabText(0), "Cell Nr. 1");
    EXPECT_EQ(editor->tabText(1), "Cell Nr. 2");
    // At least 320 wide, and as wide as its number fields need to show every digit; as high as
    // its tabs and the form through the cell's lengths and angles need, and no higher, for a
    // laptop's Properties Area (the rest of the form scrolls).
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->minimumSize(), QSize(320, 0).expandedTo(editor->minimumSizeHint()));
    EXPECT_GE(editor->minimumWidth(), 320);
    EXPECT_GT(editor->minimumHeight(), form(0)->heightThroughAngles());
    EXPECT_LT(editor->minimumHeight(), editor->sizeHint().height()) << "the base vectors scroll";
    EXPECT_TRUE(editor->testAttribute(Qt::WA_DeleteOnClose));
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(editor->page(n)->cellNumber(), n);
        EXPECT_TRUE(buttonWithText<QRadioButton>(*form(n), "angstrom")->isChecked());
        EXPECT_FALSE(buttonWithText<QRadioButton>(*form(n), "pixel")->isChecked());
        expectShows(n, *stored(n), false);
        for (const char* readOnly : {"alpha", "beta", "gamma", "volume"})
            EXPECT_FALSE(field(n, readOnly)->isEnabled()) << readOnly;
        auto* factor = form(n)->findChild<QDoubleSpinBox*>("scaleFactor");
        EXPECT_EQ(factor->minimum(), 0.0);
        EXPECT_EQ(factor->maximum(), 8.0);
        EXPECT_EQ(factor->decimals(), 1);
        EXPECT_EQ(factor->value(), 0.5);
    }
    // Building the editor sent nothing, and only the chosen tab's page is on screen.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(editor->currentIndex(), 0);
    EXPECT_TRUE(editor->page(0)->isVisible());
    EXPECT_FALSE(editor->page(1)->isVisible());
    screenshotIfAsked(shell, "cell_editor");
}

// Each row is one edit typed into one field; what the data set stores afterwards is checked
// against the lattice's own quantities, not against a second run of the editor's steps.
TEST_F(CellEditorTest, EachTypedEditReachesTheDataSetAtOnceAndComesBackIntoTheForm)
{
    struct Case {
        const char* what;
        int cellNumber;
        const char* unit;
        const char* field;
        const char* text;
        std::function<void(const UnitCell& before, const UnitCell& after)> check;
    };
    auto sameLengthsAndAnglesBut = [](int vector, const UnitCell& before, const UnitCell& after) {
        for (int v = 0; v < 3; ++v) {
            if (v != vector) {
                EXPECT_NEAR(lengthOf(after, v), lengthOf(before, v), 1e-9 * lengthOf(before, v));
            }
        }
        EXPECT_NEAR(after.getAlpha(), before.getAlpha(), 1e-9);
        EXPECT_NEAR(after.getBeta(), before.getBeta(), 1e-9);
        EXPECT_NEAR(after.getGamma(), before.getGamma(), 1e-9);
    };
    const std::vector<Case> cases = {
        {"pixel length scales the reciprocal a", 0, "pixel", "length1", "20",
         [&](const UnitCell& before, const UnitCell& after) {
             Base want = flatBaseOf(before);
             const double f = 20.0 / lengthOf(before, 0);
             for (int i = 0; i < 3; ++i)
                 want[std::size_t(i)] *= f;
             EXPECT_TRUE(sameBase(flatBaseOf(after), want));
         }},
        {"a negative length reverses the vector", 0, "pixel", "length2", "-6",
         [&](const UnitCell& before, const UnitCell& after) {
             Base want = flatBaseOf(before);
             const double f = -6.0 / lengthOf(before, 1);
             for (int i = 3; i < 6; ++i)
                 want[std::size_t(i)] *= f;
             EXPECT_TRUE(sameBase(flatBaseOf(after), want));
             EXPECT_NEAR(lengthOf(after, 1), 6.0, 1e-12);
         }},
        {"an Angstrom length scales the real cell", 0, "angstrom", "length2", "7.5",
         [&](const UnitCell& before, const UnitCell& after) {
             const auto realBefore = realOf(before), realAfter = realOf(after);
             EXPECT_NEAR(lengthOf(*realAfter, 1), 7.5, 1e-9);
             sameLengthsAndAnglesBut(1, *realBefore, *realAfter);
             // b* is unchanged in direction and shrinks as b grows: a*, c* are perpendicular to b.
             EXPECT_NEAR(lengthOf(after, 0), lengthOf(before, 0), 1e-9);
             EXPECT_NEAR(lengthOf(after, 2), lengthOf(before, 2), 1e-9);
         }},
        {"a vector component is set in pixels whatever unit is shown", 0, "angstrom", "vectorB_Z", "3",
         [&](const UnitCell& before, const UnitCell& after) {
             Base want = flatBaseOf(before);
             want[5] = 3.0;
             EXPECT_EQ(flatBaseOf(after), want);
         }},
        {"a component of 0 is taken", 0, "pixel", "vectorA_Y", "0",
         [&](const UnitCell& before, const UnitCell& after) {
             Base want = flatBaseOf(before);
             want[1] = 0.0;
             EXPECT_EQ(flatBaseOf(after), want);
         }},
        {"a vector that would be all 0 stays as it was", 1, "pixel", "vectorA_X", "0",
         [&](const UnitCell& before, const UnitCell& after) { EXPECT_EQ(flatBaseOf(after), flatBaseOf(before)); }},
        // Up to the rounding of the way through the real cell and back.
        {"a length of 0 leaves the cell as it was", 1, "angstrom", "length3", "0",
         [&](const UnitCell& before, const UnitCell& after) {
             EXPECT_TRUE(sameBase(flatBaseOf(after), flatBaseOf(before), 1e-14));
         }},
        {"a number with blanks and an exponent is read in the C locale", 1, "pixel", "vectorC_X", " 2.5e-1 ",
         [&](const UnitCell& before, const UnitCell& after) {
             Base want = flatBaseOf(before);
             want[6] = 0.25;
             EXPECT_EQ(flatBaseOf(after), want);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCell(0, kCell0);
        setCell(1, kCell1);
        choose(c.cellNumber, c.unit);
        sent.clear();
        const UnitCell before(*stored(c.cellNumber));
        const UnitCell otherBefore(*stored(1 - c.cellNumber));

        enter(c.cellNumber, c.field, c.text);

        // Sent once, as the page's cell number, in pixels; stored by the hub; the other cell untouched.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].handle, handle());
        EXPECT_EQ(sent[0].cellNumber, c.cellNumber);
        EXPECT_FALSE(stored(c.cellNumber)->isRealCell());
        EXPECT_EQ(sent[0].base, flatBaseOf(*stored(c.cellNumber)));
        c.check(before, *stored(c.cellNumber));
        EXPECT_EQ(flatBaseOf(*stored(1 - c.cellNumber)), flatBaseOf(otherBefore));
        expectShows(c.cellNumber, *stored(c.cellNumber), std::string(c.unit) == "pixel");
    }
    // Cell 0 reaches the header too; cell 1 does not.
    setCell(0, kCell0);
    enter(1, "vectorB_Y", "4");
    enter(0, "vectorA_Z", "2");
    const float* header = MRCDataHandler::getInstance()->getVolumeByHandle(data->handle)->header.cellBaseVectors;
    EXPECT_FLOAT_EQ(header[2], 2.0f);
    EXPECT_FLOAT_EQ(header[4], 12.0f);
}

TEST_F(CellEditorTest, TheFirstEditOfACellOfEitherHandKeepsTheVectorsItDoesNotChange)
{
    // A real length typed in Angstrom: the real a grows, so the reciprocal a* shrinks along its own
    // direction, and b* and c* stay as they were. The hand is judged among the reflections, where
    // the data set's frame, x and y exchanged, is a mirror: kCell0 is left-handed there, and the
    // cells the list of conventional cells sends are right-handed there, as its exchange is.
    struct Case {
        const char* hand;
        Base cell;
    };
    const Case cases[] = {{"left-handed", kCell0}, {"right-handed, as sent", exchangedXY(kCell0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand);
        setCell(0, c.cell);
        const bool rightHanded = stored(0)->isRightHanded();
        const double realLength = lengthOf(*realOf(*stored(0)), 0);
        const QString typed = shown(2 * realLength);
        enter(0, "length1", typed);
        Base want = c.cell;
        const double f = realLength / typed.toDouble();
        for (int i = 0; i < 3; ++i)
            want[std::size_t(i)] *= f;
        EXPECT_TRUE(sameBase(flatBaseOf(*stored(0)), want, 1e-6));
        EXPECT_EQ(stored(0)->isRightHanded(), rightHanded);
    }
    EXPECT_TRUE(stored(0)->isRightHanded());
}

TEST_F(CellEditorTest, AnEditIsRelayedToTheHubAndTheStoredCellWrittenBackBeforeTheSlotReturns)
{
    LogRecorder log;
    enter(0, "vectorC_Y", "2");
    std::vector<std::string> order;
    for (const auto& e : log.entries)
        if (e.text.find("ChangeCellUiInstance::") != std::string::npos || e.text.find("SetCell() called") != std::string::npos)
            order.push_back(e.text);
    const std::vector<std::string> want = {" ChangeCellUiInstance::updateCell() emit fireSaveCell ",
                                           "  UiInstanceHandler::SetCell() called : handle " +
                                               std::to_string(handle()) + " cell 0",
                                           " ChangeCellUiInstance::updateSpace",
                                           " ChangeCellUiInstance::updateCell() emit fireSaveCell DONE"};
    EXPECT_EQ(order, want);
    for (const auto& e : log.entries)
        if (e.text.find("ChangeCellUiInstance::") != std::string::npos) {
            EXPECT_EQ(e.type, KRV::Debug);
            EXPECT_EQ(e.debugType, KRV::MethodControl);
        }
}

TEST_F(CellEditorTest, SwitchingTheUnitChangesOnlyTheParametersShownAndSendsNothing)
{
    const UnitCell cell(*stored(0));
    choose(0, "pixel");
    expectShows(0, cell, true);
    EXPECT_FALSE(buttonWithText<QRadioButton>(*form(0), "angstrom")->isChecked());
    choose(0, "angstrom");
    expectShows(0, cell, false);
    EXPECT_FALSE(buttonWithText<QRadioButton>(*form(0), "pixel")->isChecked());
    // The other page keeps its own unit.
    choose(1, "pixel");
    EXPECT_TRUE(buttonWithText<QRadioButton>(*form(0), "angstrom")->isChecked());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(flatBaseOf(*stored(0)), flatBaseOf(cell));
}

// The volume field holds the integer part; a switch of the unit writes it as an integer, every
// other refresh through the double formatter, which writes a million and more in exponent form.
TEST_F(CellEditorTest, TheVolumeFieldShowsTheIntegerPart)
{
    struct Case {
        double aX;
        const char* afterSwitch;
        const char* afterEdit;
    };
    for (const Case& c : {Case{123.9, "123", "123"}, Case{2000000.75, "2000000", "2e+06"}}) {
        setCell(0, {c.aX, 0, 0, 0, 1, 0, 0, 0, 1});
        choose(0, "angstrom");
        choose(0, "pixel");
        EXPECT_EQ(field(0, "volume")->text(), c.afterSwitch);
        enter(0, "vectorB_X", "0.5");  // a shear: taken, and the volume stays as it is
        EXPECT_EQ(field(0, "volume")->text(), c.afterEdit);
    }
}

TEST_F(CellEditorTest, ScaleMultipliesTheShownCellAndAFactorOf0StillSendsTheCellUnchanged)
{
    choose(0, "pixel");
    scaleBy(0, 2.0);
    Base doubled = kCell0;
    for (double& x : doubled)
        x *= 2.0;
    EXPECT_TRUE(sameBase(flatBaseOf(*stored(0)), doubled));

    choose(0, "angstrom");
    const auto realBefore = realOf(*stored(0));
    scaleBy(0, 0.5);
    const auto realAfter = realOf(*stored(0));
    for (int v = 0; v < 3; ++v)
        EXPECT_NEAR(lengthOf(*realAfter, v), 0.5 * lengthOf(*realBefore, v), 1e-9 * lengthOf(*realBefore, v));
    // Halving the real cell doubles the reciprocal one once more.
    Base quadrupled = kCell0;
    for (double& x : quadrupled)
        x *= 4.0;
    EXPECT_TRUE(sameBase(flatBaseOf(*stored(0)), quadrupled, 1e-12));

    // Up to the rounding of the way through the real cell and back.
    sent.clear();
    const Base before = flatBaseOf(*stored(0));
    scaleBy(0, 0.0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sameBase(flatBaseOf(*stored(0)), before, 1e-14));
}

// A cell sent from the list of conventional cells carries its fit: type, case and quality. An edit
// that leaves its base as it was, in either unit, leaves the lattice and so the fit; one that
// changes the base leaves an unfitted cell.
TEST_F(CellEditorTest, AnEditThatChangesNothingKeepsTheFitOfTheCell)
{
    struct Case {
        const char* what;
        const char* unit;
        double factor;
        bool keepsTheFit;
    };
    const Case cases[] = {
        {"scale by 1 in pixels", "pixel", 1.0, true},
        {"scale by 1 in Angstrom", "angstrom", 1.0, true},
        {"scale by 0, which is ignored", "angstrom", 0.0, true},
        {"scale by 2", "pixel", 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitCell fitted = reciprocalCell(kCell0, kPixelSize);
        fitted.setPrimitiv(false);
        fitted.setBravaisType(LATTICE::oF);
        fitted.setCellCase(19);
        fitted.setQualityIndex(0.25);
        hub->SetCell(handle(), 0, &fitted);
        choose(0, c.unit);
        sent.clear();
        scaleBy(0, c.factor);
        ASSERT_EQ(sent.size(), 1u);
        const UnitCell& after = *stored(0);
        EXPECT_EQ(after.getBravaisType(), c.keepsTheFit ? LATTICE::oF : LATTICE::aP);
        EXPECT_EQ(after.getCellCase(), c.keepsTheFit ? 19 : 0);
        EXPECT_EQ(after.getQualityIndex(), c.keepsTheFit ? 0.25 : -1.0);
        EXPECT_FALSE(after.isPrimitiv());
        if (c.keepsTheFit) {
            EXPECT_TRUE(sameBase(flatBaseOf(after), kCell0, 1e-14));
        }
    }
}

// The shown number typed again in another spelling is the same number: no edit. Every length field
// in both units and every vector component of a sent oF and a sent hR cell, each retyped with a
// trailing zero, a plus sign or an exponent, leaves the cell exactly as sent, with its type, case
// and quality, and sends nothing. A real change still leaves an unfitted cell.
TEST_F(CellEditorTest, TheShownNumberRetypedInAnotherSpellingKeepsTheSentCellAndItsFit)
{
    struct Fit {
        const char* what;
        LATTICE::BravaisTypes type;
        int cellCase;
        double quality;
        Base base;
    };
    // Reciprocal cells in pixels with more digits than the form shows, zeros among the components.
    const Fit fits[] = {
        {"oF", LATTICE::oF, 16, 0.03125, {9.123456789, 0.0, 0.4142135, 0.0, 12.718281828, 0.0, -0.57721566, 0.0, 15.3}},
        {"hR", LATTICE::hR, 24, 0.0625, {14.0, 0.0, 0.0, 7.0, 12.124355653, 0.0, 0.1234567, 0.0, 6.0012345}},
    };
    const auto spellings = [](const QString& text) {
        EXPECT_FALSE(text.contains(QLatin1Char('e'))) << text.toStdString();
        const QString trailingZero = text + (text.contains(QLatin1Char('.')) ? "0" : ".0");
        QStringList all{trailingZero, text + "e0", " " + trailingZero + " "};
        if (!text.startsWith(QLatin1Char('-')))
            all << "+" + text;
        return all;
    };
    for (const Fit& fit : fits) {
        SCOPED_TRACE(fit.what);
        UnitCell sentCell = reciprocalCell(fit.base, kPixelSize);
        sentCell.setPrimitiv(false);
        sentCell.setBravaisType(fit.type);
        sentCell.setCellCase(fit.cellCase);
        sentCell.setQualityIndex(fit.quality);
        hub->SetCell(handle(), 0, &sentCell);
        const auto expectAsSent = [&](const std::string& where) {
            const UnitCell& now = *stored(0);
            EXPECT_EQ(flatBaseOf(now), fit.base) << where;
            EXPECT_EQ(now.getBravaisType(), fit.type) << where;
            EXPECT_EQ(now.getCellCase(), fit.cellCase) << where;
            EXPECT_EQ(now.getQualityIndex(), fit.quality) << where;
            EXPECT_FALSE(now.isPrimitiv()) << where;
            EXPECT_EQ(flatBaseOf(*editor->page(0)->reciprocalCell()), fit.base) << where;
        };
        sent.clear();
        for (const char* unit : {"pixel", "angstrom"}) {
            choose(0, unit);
            for (const char* name : {"length1", "length2", "length3"}) {
                const QString text = field(0, name)->text();
                for (const QString& typed : spellings(text)) {
                    enter(0, name, typed);
                    expectAsSent(std::string(unit) + " " + name + " typed as \"" + typed.toStdString() + "\"");
                    EXPECT_EQ(field(0, name)->text(), text) << "shown again as before";
                }
            }
        }
        for (const char* name : kVectorFields) {
            const QString text = field(0, name)->text();
            for (const QString& typed : spellings(text)) {
                enter(0, name, typed);
                expectAsSent(std::string(name) + " typed as \"" + typed.toStdString() + "\"");
                EXPECT_EQ(field(0, name)->text(), text) << "shown again as before";
            }
        }
        EXPECT_TRUE(sent.empty()) << sent.size() << " cells sent";
        Screenshot::saveWidget(*editor, QStringLiteral("cell_editor_retyped_") + fit.what);

        // Another number is a change: the cell is rescaled, sent, and carries no fit any more.
        const QString other = shown(field(0, "length1")->text().toDouble() * 1.5);
        enter(0, "length1", other);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(stored(0)->getBravaisType(), LATTICE::aP);
        EXPECT_EQ(stored(0)->getQualityIndex(), -1.0);
        EXPECT_EQ(field(0, "length1")->text(), other);
    }
}

TEST_F(CellEditorTest, TheTwoPagesAreIndependentCopies)
{
    enter(1, "vectorA_Y", "1.5");
    EXPECT_EQ(flatBaseOf(*stored(0)), kCell0);
    expectShows(0, reciprocalCell(kCell0, kPixelSize), false);
    // A cell stored from elsewhere reaches only its own page.
    setCell(0, {9, 0, 0, 0, 9, 0, 0, 0, 9});
    Base cell1 = kCell1;
    cell1[1] = 1.5;
    expectShows(1, reciprocalCell(cell1, kPixelSize), false);
    expectShows(0, reciprocalCell({9, 0, 0, 0, 9, 0, 0, 0, 9}, kPixelSize), false);
    // Numbers other than 0 and 1, and a missing cell, change nothing.
    UnitCell other = reciprocalCell({5, 0, 0, 0, 5, 0, 0, 0, 5}, kPixelSize);
    editor->updateSpace(2, &other);
    editor->updateSpace(-1, &other);
    editor->updateSpace(0, nullptr);
    expectShows(0, reciprocalCell({9, 0, 0, 0, 9, 0, 0, 0, 9}, kPixelSize), false);
    expectShows(1, reciprocalCell(cell1, kPixelSize), false);
}

// A field left as it was shown holds a six-digit rounding of the cell: finishing it (Return, or
// the focus moving on) must not replace the cell by that rounding.
TEST_F(CellEditorTest, FinishingAFieldWithoutTypingChangesNothing)
{
    choose(0, "pixel");
    for (const char* name : {"length1", "vectorA_X"}) {
        QLineEdit* f = field(0, name);
        EXPECT_NE(f->text().toDouble(), 10.123456789);
        QTest::keyClick(f, Qt::Key_Return);
        emit f->editingFinished();
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(flatBaseOf(*stored(0)), kCell0);
}

// Text that is no finite number is refused with the "Invalid number" box; the field shows the
// cell again, nothing is sent, and the box's taking the focus does not set off a second refusal.
TEST_F(CellEditorTest, TextThatIsNoFiniteNumberIsRefusedAndTheCellStaysAsItWas)
{
    for (const char* unit : {"pixel", "angstrom"})
        for (const char* name : {"length2", "vectorB_X"})
            for (const char* text : {"abc", "1,5", "", "12x", "nan", "inf", "-inf", "1e400"}) {
                SCOPED_TRACE(std::string(unit) + " " + name + " \"" + text + "\"");
                choose(0, unit);
                const QString before = field(0, name)->text();
                ScriptedPrompts prompts;
                prompts.expectMessage(QMessageBox::Information, "Invalid number");
                enter(0, name, text);
                emit field(0, name)->editingFinished();
                EXPECT_EQ(prompts.pendingSteps(), 0u);
                EXPECT_EQ(field(0, name)->text(), before);
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(flatBaseOf(*stored(0)), kCell0);
            }
}

TEST_F(CellEditorTest, AnEditThatWouldFlattenTheCellOrLeaveTheNumbersRangeIsRefusedWithABox)
{
    struct Case {
        const char* what;
        const char* unit;
        const char* field;
        const char* text;
    };
    setCell(0, {10, 0, 0, 0, 10, 0, 0, 5, 10});
    const Base start = flatBaseOf(*stored(0));
    for (const Case& c : {Case{"c into the plane of a and b", "pixel", "vectorC_Z", "0"},
                          Case{"c along b while Angstrom is shown", "angstrom", "vectorC_Z", "0"},
                          Case{"a length whose volume overflows", "pixel", "length1", "1e308"},
                          Case{"a length whose real cell overflows", "pixel", "length1", "1e-310"}}) {
        SCOPED_TRACE(c.what);
        choose(0, c.unit);
        ScriptedPrompts prompts;
        prompts.expectMessage(QMessageBox::Warning, "ERROR");
        enter(0, c.field, c.text);
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(flatBaseOf(*stored(0)), start);
        expectShows(0, *stored(0), std::string(c.unit) == "pixel");
    }
}

// A cell determination that found too few directions leaves a flat cell: it can be completed
// vector by vector, but its real cell, which does not exist, cannot be edited.
TEST_F(CellEditorTest, AFlatCellCanBeCompletedByItsBaseVectorsButHasNoRealCellToEdit)
{
    setCell(0, {10, 0, 0, 0, 10, 0, 0, 0, 0});
    {
        ScriptedPrompts prompts;
        prompts.expectMessage(QMessageBox::Warning, "ERROR");
        choose(0, "angstrom");
        enter(0, "length1", "5");
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        EXPECT_TRUE(sent.empty());
    }
    {
        ScriptedPrompts prompts;  // no box
        choose(0, "pixel");
        enter(0, "vectorC_Y", "3");  // still flat: c lies along b
        enter(0, "vectorC_Z", "10");
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(flatBaseOf(*stored(0)), (Base{10, 0, 0, 0, 10, 0, 0, 3, 10}));
    const auto real = realOf(*stored(0));
    EXPECT_NEAR(std::fabs(real->getDeterminant()), 50.0 * 50.0 * 50.0 / 1000.0, 1e-9);
}

// A data set without a pixel size has no real cell; its reciprocal cell is still worth editing.
TEST_F(CellEditorTest, WithoutAPixelSizeTheReciprocalCellCanStillBeEdited)
{
    UnitCell cell = reciprocalCell(kCell1, 0.0);
    hub->SetCell(handle(), 0, &cell);
    choose(0, "pixel");
    enter(0, "vectorA_Y", "2");
    ASSERT_EQ(sent.size(), 1u);
    Base want = kCell1;
    want[1] = 2.0;
    EXPECT_EQ(flatBaseOf(*stored(0)), want);
    // Angstrom shows the real cell that cannot be computed; it cannot be edited either.
    ScriptedPrompts prompts;
    prompts.expectMessage(QMessageBox::Warning, "ERROR");
    choose(0, "angstrom");
    enter(0, "length1", "5");
    EXPECT_EQ(prompts.pendingSteps(), 0u);
    EXPECT_EQ(flatBaseOf(*stored(0)), want);
}

TEST_F(CellEditorTest, NormalizeBringsTheRealCellIntoTheReducedSettingAndSendsIt)
{
    // Real lengths 50/8, 50/9, 50/10 Angstrom: descending, so normalising reorders them.
    setCell(1, kCell1);
    ASSERT_TRUE(QMetaObject::invokeMethod(form(1), "NormalizePressed"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cellNumber, 1);
    const auto real = realOf(*stored(1));
    EXPECT_LE(lengthOf(*real, 0), lengthOf(*real, 1) + 1e-9);
    EXPECT_LE(lengthOf(*real, 1), lengthOf(*real, 2) + 1e-9);
    EXPECT_NEAR(std::fabs(real->getDeterminant()), 50.0 * 50.0 * 50.0 / 720.0, 1e-9);
}

TEST_F(CellEditorTest, ClosingDeletesTheEditorAndLaterCellsStillReachTheDataSet)
{
    QPointer<ChangeCellUiInstance> watched(editor);
    LogRecorder log;
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(log.contains(" << destructor ChangeCellUiInstance()", KRV::Debug));
    setCell(0, kCell1);
    EXPECT_EQ(flatBaseOf(*stored(0)), kCell1);
}

}  // namespace
