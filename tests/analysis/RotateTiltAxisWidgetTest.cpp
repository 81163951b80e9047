// The tilt-axis dialog: the command each mode reaches, refused input, and what a search leaves behind.
#include "analysis/RotateTiltAxisWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OptionDialogFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "LastPrompt.h"
#include "gui_support/Screenshot.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/cell/KRVTiltAxisRefinement.h"
#include "krvcore/data/GnuplotRunner.h"
#include "shell/TiltAxisCommands.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

namespace {

// resultWindows() finds the picture window by this exact title, so it has to match what the dialog
// sets. If the two differ, the tests that expect no result window would pass without having looked
// at anything.
const char* const kResultWindowTitle = "tilt axis search results - gnuplot image";

// A 4 x 3 grey picture as gnuplot's pbm terminal writes it; every picture has the same size in bytes.
void writePicture(const std::string& name, char grey = '\x80')
{
    // Binary mode keeps the line ends and the pixel bytes as written on platforms that translate
    // text files. P6 takes three bytes a pixel, so the 4 x 3 picture has 36 equal bytes after its
    // 11-byte header.
    std::ofstream out(name, std::ios::binary);
    out << "P6\n4 3\n255\n" << std::string(4 * 3 * 3, grey);
}

// Each call the dialog makes of the main window, with whether the dialog was on screen meanwhile.
struct Call {
    // The fakes and the test tables fill this struct by position, so the order of the fields
    // matters. A short list such as {"rotate", -23.5} leaves the rest at their defaults.
    std::string command;
    // What the three numbers hold depends on the command: the angle for "rotate", start, end and
    // step for "manual", the accuracy for "automatic". Numbers a command does not use stay 0.
    double first = 0.0, second = 0.0, third = 0.0;
    bool in2D = false;
    bool dialogVisible = false;
    int handle = -1;
    // The data set current when the command came.
    int current = -1;
};

// The data set every dialog of these tests is opened for.
constexpr int kDialogHandle = 4;

// The main window's commands as a search leaves them: the plot script in the working directory (when
// writesScript) and the configured best angle.
class FakeTiltAxisCommands : public TiltAxisCommands {
public:
    // Only notes the handle. Each command copies it into its Call, so a dialog that sent the
    // command first and made its data set current afterwards would be recorded with the old
    // handle, 5 instead of 4.
    void makeCurrent(int handle) override { current = handle; }
    void rotateToTiltAxis(int handle, double angle) override
    {
        calls.push_back({"rotate", angle, 0, 0, false, visible(), handle, current});
    }
    // The call is recorded before finish() writes the script, so dialogVisible tells the dialog's
    // state during the search and not after it.
    float searchTiltAxisManual(int handle, double start, double end, double step) override
    {
        calls.push_back({"manual", start, end, step, false, visible(), handle, current});
        return finish();
    }
    float searchTiltAxisAutomated(int handle, double accuracy, bool in2D) override
    {
        calls.push_back({"automatic", accuracy, 0, 0, in2D, visible(), handle, current});
        return finish();
    }

    // Just records the pair; the window's ownership does not change here.
    void keepWithDataSet(int handle, QWidget* window) override { kept.push_back({handle, window}); }

    // Another data set than the dialog's, as the user may choose while the dialog is open.
    int current = kDialogHandle + 1;

    // Set by make() for each new dialog, since this plain pointer does not follow the replacement.
    // While it is null, visible() reports false.
    QWidget* dialog = nullptr;
    float result = 12.5f;
    // False plays a search that ended before it wrote its plot script, which is what tells a
    // failure value of -1 from a best angle of -1.
    bool writesScript = true;
    std::vector<Call> calls;
    // The windows kept with a data set, and the data set's handle.
    std::vector<std::pair<int, QWidget*>> kept;

private:
    bool visible() const { return dialog && dialog->isVisible(); }
    // Common end of both searches. The stream is a temporary, closed at the end of its statement,
    // so the script is complete on disk before the angle goes back to the dialog. The relative
    // name puts it into the fixture's scratch directory.
    float finish()
    {
        if (writesScript)
            std::ofstream("plot_makePPM.plt") << "set output \"plot1.ppm\";\n";
        return result;
    }
};

// The main window as the dialog and the factory see it: a widget that carries out the commands.
class CommandsWindow : public QWidget, public FakeTiltAxisCommands {};

// gnuplot as the dialog sees it: the scripts it was given, and a picture drawn or not.
class DrawingGnuplot : public RecordingGnuplot {
public:
    // Drawing and exit status are set separately, so a run can report 0 and still leave no
    // picture, as a case of WithoutAPictureTheGnuplotErrorComesAndTheAngleStillArrives needs.
    explicit DrawingGnuplot(bool draws, int status = 0) : RecordingGnuplot(status), draws(draws) {}
    int execute(const std::string& script) override
    {
        // The picture has to lie in the working directory before the run returns, because the
        // dialog looks for it afterwards. The greys run 0x80, 0xA0, 0xC0, 0xE0; a fifth drawing
        // run would wrap round to 0.
        if (draws)
            writePicture("plot1.ppm", char(0x80 + 0x20 * runs++));
        return RecordingGnuplot::execute(script);
    }
    // Public and changeable, so one test can let the same gnuplot draw, fail to draw and draw
    // again.
    bool draws;
    // Counts just the runs that draw: a run with draws off leaves the next grey as it was.
    int runs = 0;  // each run draws a lighter grey
};

// Goes through the application's top-level widgets, not the dialog's children, so that it still
// finds the window once a rotation has given it another parent. Hidden windows are left out: one
// that is closed but not yet deleted does not count.
std::vector<QWidget*> resultWindows()
{
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == kResultWindowTitle && w->isVisible())
            found.push_back(w);
    return found;
}

void closeResultWindows()
{
    // The list is taken once before the loop, so closing a window cannot disturb the iteration.
    for (QWidget* w : resultWindows())
        w->close();
    // No event loop runs between test steps, so deletions put off with deleteLater() would stay
    // pending. Sending them here keeps a closed window from living on into the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the dialog against recorded commands, scripted message boxes and a scratch working
// directory. A test fills fields, picks a mode, announces the boxes it expects and then calls
// start(). Tests in which a search gets as far as plotting also install a DrawingGnuplot first.
class TiltAxisDialog : public ::testing::Test {
protected:
    void SetUp() override { make(-23.5f); }
    void TearDown() override { closeResultWindows(); }

    // Replaces the dialog, which brings back the default fields and mode; the table tests call it
    // per case for that reason. It is shown at once, since "hidden while the main window works"
    // means something only for a dialog that was visible before.
    void make(float headerAngle)
    {
        dialog = std::make_unique<RotateTiltAxisWidget>(&commands, kDialogHandle, headerAngle);
        commands.dialog = dialog.get();
        dialog->show();
    }
    // Looks up the input by object name, so the names set in the dialog are part of what these
    // tests rely on. An unknown name gives null.
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    // Searches by type alone, which relies on the dialog having a single button group. The button
    // ids are the mode values of RotateTiltAxisWidget.
    QButtonGroup* modes() { return dialog->findChild<QButtonGroup*>(); }
    QRadioButton* mode(int id) { return qobject_cast<QRadioButton*>(modes()->button(id)); }
    QPushButton* boxButton(const QString& text)
    {
        for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        // A function that returns a value cannot use the ASSERT macros, so the missing button is
        // recorded as a failure and the caller gets null.
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // The click runs the whole action before it returns, message boxes included. Expected boxes
    // therefore have to be announced to prompts before this call, not after it.
    void start() { QTest::mouseClick(boxButton("START"), Qt::LeftButton); }
    // On the indicator: a radio button takes clicks only on its indicator and text.
    void choose(int id) { QTest::mouseClick(mode(id), Qt::LeftButton, {}, QPoint(6, mode(id)->height() / 2)); }

    // The order of these members matters. cwd needs the path of dir, and the dialog works with
    // commands, so it is declared last and destroyed first.
    ScratchDir dir;
    ScopedWorkingDirectory cwd{dir.path()};
    ScriptedPrompts prompts;
    CommandsWindow commands;
    std::unique_ptr<RotateTiltAxisWidget> dialog;
};

TEST_F(TiltAxisDialog, OpensOnTheAutomaticSearchWithTheHeaderAngleInBothAngleFields)
{
    EXPECT_EQ(dialog->windowTitle(), "Search OR rotate to tilt axis");
    EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::AutomaticSearch);
    EXPECT_TRUE(modes()->exclusive());
    // The ids are written as plain numbers here to tie each one to its label; elsewhere the tests
    // use the enum names.
    EXPECT_EQ(mode(0)->text(), "from MRC-Header");
    EXPECT_EQ(mode(1)->text(), "Manual input");
    EXPECT_EQ(mode(2)->text(), "manual SEARCH for tilt axis");
    EXPECT_EQ(mode(3)->text(), "automatic SEARCH for tilt axis");
    EXPECT_EQ(field("headerAngle")->text(), "-23.5");
    EXPECT_FALSE(field("headerAngle")->isEnabled()) << "a display, not an input";
    EXPECT_EQ(field("manualAngle")->text(), "-23.5");
    EXPECT_EQ(field("searchStart")->text(), "-90");
    EXPECT_EQ(field("searchEnd")->text(), "90");
    EXPECT_EQ(field("searchStep")->text(), "5");
    EXPECT_EQ(field("accuracy")->text(), "0.1");
    EXPECT_TRUE(dialog->findChild<QDialogButtonBox*>());
    EXPECT_TRUE(boxButton("CLOSE"));
    screenshotIfAsked(*dialog, "RotateTiltAxisWidget");
}

// Covers how the constructor fills the two angle fields from the header. The display shows the
// number as it is, while the manual field stays empty for text its validator rejects outright. 400
// does get in, but START refuses it, as InputThatIsNoNumberInRangeIsRefusedAndNothingRuns shows.
TEST_F(TiltAxisDialog, TheManualFieldTakesTheHeaderAngleOnlyWhenItsValidatorDoes)
{
    struct Case {
        float header;
        const char* headerText;
        const char* manualText;
    };
    const Case cases[] = {
        {-23.5f, "-23.5", "-23.5"},
        {7.0f, "7", "7"},
        {12.3456f, "12.3456", ""},  // a fourth decimal
        {400.0f, "400", "400"},     // out of range, yet a number that might still be edited into range
        {std::numeric_limits<float>::quiet_NaN(), "nan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerText);
        make(c.header);
        EXPECT_EQ(field("headerAngle")->text(), c.headerText);
        EXPECT_EQ(field("manualAngle")->text(), c.manualText);
        // Typing into the manual field selects "Manual input"; filling it from the header must
        // not, or the dialog would not open on the automatic search.
        EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::AutomaticSearch) << "filling selects nothing";
    }
}

TEST_F(TiltAxisDialog, TypingInAFieldSelectsItsMode)
{
    struct Case {
        const char* field;
        const char* typed;
        int mode;
    };
    const Case cases[] = {
        {"manualAngle", "1", RotateTiltAxisWidget::ManualInput},
        {"searchStart", "5", RotateTiltAxisWidget::ManualSearch},
        {"searchEnd", "5", RotateTiltAxisWidget::ManualSearch},
        {"searchStep", "2", RotateTiltAxisWidget::ManualSearch},
        {"accuracy", "5", RotateTiltAxisWidget::AutomaticSearch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case starts from a mode that none of them expects. Without this the accuracy case
        // would pass on the default mode alone, and the second search field on the mode the first
        // one left.
        choose(RotateTiltAxisWidget::FromHeader);
        QTest::keyClicks(field(c.field), c.typed);
        EXPECT_EQ(modes()->checkedId(), c.mode);
    }
    // The header field is no input and selects nothing.
    choose(RotateTiltAxisWidget::ManualInput);
    // The field is disabled and takes no keys, so the text is set by program. "Manual input" was
    // chosen before it so that a switch to the header mode would show.
    field("headerAngle")->setText("3");
    EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::ManualInput);
}

// Keys are judged one at a time: a refused key leaves the text as it was and the next one is
// tried. For "1,234,5" the first comma becomes the point, the second is refused, and the 5 is
// refused as a fourth decimal, which leaves "1.234".
TEST_F(TiltAxisDialog, TheValidatorsKeepDecimalsAndLettersOut)
{
    struct Case {
        const char* field;
        const char* typed;
        const char* kept;
    };
    // The number of decimals differs by field: three for the manual angle, two for the search
    // start and the accuracy, four for the step.
    const Case cases[] = {
        {"manualAngle", "1.2345", "1.234"},  // a fourth decimal cannot be typed
        // A decimal comma is the decimal point (it was dropped as typed: "0,5" became 5), and no
        // group separators are taken, in any locale.
        {"manualAngle", "12,5", "12.5"},
        {"searchStep", "0,5", "0.5"},
        {"searchStart", "-1,25", "-1.25"},
        {"manualAngle", "1,234,5", "1.234"},
        {"manualAngle", "nan", ""},
        {"searchStart", "-10.125", "-10.12"},
        {"searchStep", "0.00015", "0.0001"},
        {"accuracy", "0.005", "0.00"},  // so 0.01 is the finest accuracy that can be typed
        {"accuracy", "-1", "1"},  // no sign at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // The dialog is not made anew between cases, so each one relies on typeInto() replacing
        // what the field held before.
        typeInto(field(c.field), c.typed);
        EXPECT_EQ(field(c.field)->text(), c.kept);
    }
}

TEST_F(TiltAxisDialog, StartReachesTheCommandOfTheCheckedModeWithItsNumbers)
{
    struct Case {
        const char* name;
        int mode;
        std::vector<std::pair<const char*, const char*>> fields;
        Call expected;
        // True for the searches, after which the dialog comes back and reports its result in a
        // box; false for the rotations, which leave it hidden and show no box.
        bool dialogAfter;
    };
    const std::vector<Case> cases = {
        {"rotate to the header angle", RotateTiltAxisWidget::FromHeader, {}, {"rotate", -23.5}, false},
        {"rotate to a typed angle", RotateTiltAxisWidget::ManualInput, {{"manualAngle", "-359.125"}},
         {"rotate", -359.125}, false},
        {"rotate to a typed angle in exponent form", RotateTiltAxisWidget::ManualInput, {{"manualAngle", "1.5e1"}},
         {"rotate", 15.0}, false},
        {"rotate to a typed angle with a decimal comma", RotateTiltAxisWidget::ManualInput, {{"manualAngle", "-12,25"}},
         {"rotate", -12.25}, false},
        {"manual search", RotateTiltAxisWidget::ManualSearch,
         {{"searchStart", "-40.5"}, {"searchEnd", "60"}, {"searchStep", "0.25"}}, {"manual", -40.5, 60.0, 0.25}, true},
        {"manual search with a decimal comma", RotateTiltAxisWidget::ManualSearch,
         {{"searchStart", "-2,5"}, {"searchEnd", "2"}, {"searchStep", "0,5"}}, {"manual", -2.5, 2.0, 0.5}, true},
        {"manual search over one angle", RotateTiltAxisWidget::ManualSearch,
         {{"searchStart", "10"}, {"searchEnd", "10"}}, {"manual", 10.0, 10.0, 5.0}, true},
        {"automatic search", RotateTiltAxisWidget::AutomaticSearch, {{"accuracy", "0.01"}},
         {"automatic", 0.01, 0, 0, false}, true},
        {"automatic search with the default accuracy", RotateTiltAxisWidget::AutomaticSearch, {},
         {"automatic", 0.1, 0, 0, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingGnuplot gnuplot(true);
        ScopedGnuplotRunner runner(&gnuplot);
        make(-23.5f);
        commands.calls.clear();
        // Put back for each case, because the START before it left kDialogHandle here. Otherwise
        // the check of got.current would pass even if the dialog no longer called makeCurrent().
        commands.current = kDialogHandle + 1;
        for (const auto& f : c.fields)
            typeInto(field(f.first), f.second);
        // Typing has already selected the mode where a case fills fields; this click serves the
        // cases that fill none.
        choose(c.mode);
        if (c.dialogAfter)
            prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");

        start();

        ASSERT_EQ(commands.calls.size(), 1u);
        const Call& got = commands.calls[0];
        EXPECT_EQ(got.command, c.expected.command);
        // The comparison is exact. Most angles here are exact in float too, but 0.1 and 0.01 are
        // not: an accuracy that passed through a float on its way would arrive as about
        // 0.1000000015 and fail.
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_EQ(got.second, c.expected.second);
        EXPECT_EQ(got.third, c.expected.third);
        EXPECT_EQ(got.handle, kDialogHandle) << "the data set the dialog was opened for";
        EXPECT_EQ(got.current, kDialogHandle) << "START made it current first, so the highlight shows it";
        EXPECT_FALSE(got.in2D) << "the dialog never asks for the search on 2D peaks";
        EXPECT_FALSE(got.dialogVisible) << "hidden while the main window works";
        EXPECT_EQ(dialog->isVisible(), c.dialogAfter) << "a rotation ends the dialog's visible life";
        // Shows that an announced result box did come up. It matters for the searches; a rotation
        // announces none.
        EXPECT_EQ(prompts.pendingSteps(), 0u);
        closeResultWindows();
    }
}

TEST_F(TiltAxisDialog, CloseOnlyHidesTheDialogAndCallsNothing)
{
    // The QPointer turns null when the dialog is destroyed. The fixture's unique_ptr owns the
    // dialog, so one that deleted itself on closing would be deleted twice.
    QPointer<QDialog> alive(dialog.get());
    QTest::mouseClick(boxButton("CLOSE"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(alive.isNull());
    EXPECT_TRUE(commands.calls.empty());
}

TEST_F(TiltAxisDialog, InputThatIsNoNumberInRangeIsRefusedAndNothingRuns)
{
    // The message is compared whole, as header + range + tail, with its spelling and line breaks
    // as the dialog shows them. Just the range in the middle changes with the field.
    const QString header = "Attention!!\n\nYour input is not a valid number,\nis ouside the range between ";
    const QString tail = " or\ncontains more than 3 decimals digits!\n\nPlease correct your input ...\n";
    struct Case {
        const char* name;
        int mode;
        std::vector<std::pair<const char*, const char*>> typed;  // as a user types
        std::vector<std::pair<const char*, const char*>> set;    // put in by program, past the validator
        // The three fields of the manual search share one range text, so a step of 0 or 91 is
        // refused with "-180 and +180" as well.
        const char* range;
    };
    const std::vector<Case> cases = {
        {"manual angle 400", RotateTiltAxisWidget::ManualInput, {{"manualAngle", "400"}}, {}, "-360 and +360"},
        {"manual angle empty", RotateTiltAxisWidget::ManualInput, {{"manualAngle", ""}}, {}, "-360 and +360"},
        {"manual angle a lone minus", RotateTiltAxisWidget::ManualInput, {{"manualAngle", "-"}}, {}, "-360 and +360"},
        {"manual angle NaN", RotateTiltAxisWidget::ManualInput, {}, {{"manualAngle", "nan"}}, "-360 and +360"},
        {"manual angle infinite", RotateTiltAxisWidget::ManualInput, {}, {{"manualAngle", "inf"}}, "-360 and +360"},
        {"manual angle with a decimal comma beyond the range", RotateTiltAxisWidget::ManualInput, {},
         {{"manualAngle", "400,5"}}, "-360 and +360"},
        {"manual angle with two decimal commas", RotateTiltAxisWidget::ManualInput, {}, {{"manualAngle", "1,2,5"}},
         "-360 and +360"},
        {"search start -200", RotateTiltAxisWidget::ManualSearch, {{"searchStart", "-200"}}, {}, "-180 and +180"},
        {"search end 181", RotateTiltAxisWidget::ManualSearch, {{"searchEnd", "181"}}, {}, "-180 and +180"},
        {"search end letters", RotateTiltAxisWidget::ManualSearch, {}, {{"searchEnd", "abc"}}, "-180 and +180"},
        {"search step 0", RotateTiltAxisWidget::ManualSearch, {{"searchStep", "0"}}, {}, "-180 and +180"},
        {"search step 91", RotateTiltAxisWidget::ManualSearch, {{"searchStep", "91"}}, {}, "-180 and +180"},
        {"search step NaN", RotateTiltAxisWidget::ManualSearch, {}, {{"searchStep", "nan"}}, "-180 and +180"},
        {"accuracy 0", RotateTiltAxisWidget::AutomaticSearch, {{"accuracy", "0"}}, {}, "0.01 and 10 degree"},
        {"accuracy 11", RotateTiltAxisWidget::AutomaticSearch, {{"accuracy", "11"}}, {}, "0.01 and 10 degree"},
        {"accuracy NaN", RotateTiltAxisWidget::AutomaticSearch, {}, {{"accuracy", "nan"}}, "0.01 and 10 degree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(-23.5f);
        for (const auto& f : c.typed)
            typeInto(field(f.first), f.second);
        // Values the validator would keep out still have to be caught by START's own check. Set
        // this way, "400,5" is refused as beyond 360 and "1,2,5" because two commas make no
        // number.
        for (const auto& f : c.set)
            field(f.first)->setText(f.second);
        // Comes after the fields are filled, so the case's mode is checked whatever the filling
        // did to the selection.
        choose(c.mode);
        prompts.expectMessage(QMessageBox::Information, "Invalid number");

        start();

        // The records pile up over the cases, hence the look at the last one, and this guard
        // before it.
        ASSERT_FALSE(prompts.records().empty());
        EXPECT_EQ(lastPrompt(prompts).text, header + c.range + tail);
        EXPECT_EQ(lastPrompt(prompts).parent, dialog.get());
        // Not cleared between cases: a command that slipped through in one case would also show in
        // those after it.
        EXPECT_TRUE(commands.calls.empty());
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
        EXPECT_EQ(modes()->checkedId(), c.mode);
    }
}

// 10 and -10 are each within the allowed range, so it is the pair that is refused. The equal case,
// 10 to 10, runs in the table of StartReachesTheCommandOfTheCheckedModeWithItsNumbers.
TEST_F(TiltAxisDialog, AnEndBelowTheStartIsRefusedButAnEqualOneRuns)
{
    choose(RotateTiltAxisWidget::ManualSearch);
    typeInto(field("searchStart"), "10");
    typeInto(field("searchEnd"), "-10");
    prompts.expectMessage(QMessageBox::Information, "manual search for tilt axis");
    start();
    EXPECT_EQ(lastPrompt(prompts).text, "The start angle must be smaller than the end angle.");
    EXPECT_TRUE(commands.calls.empty());
    EXPECT_TRUE(dialog->isVisible());
}

// NaN leaves no number to rotate to, and the header field cannot be edited, so the message names
// the MRC header as the source instead of asking for another input.
TEST_F(TiltAxisDialog, AHeaderAngleThatIsNoNumberIsNotRotatedTo)
{
    make(std::numeric_limits<float>::quiet_NaN());
    choose(RotateTiltAxisWidget::FromHeader);
    prompts.expectMessage(QMessageBox::Information, "Invalid number");
    start();
    EXPECT_TRUE(lastPrompt(prompts).text.contains("MRC-Header"));
    EXPECT_TRUE(commands.calls.empty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(TiltAxisDialog, ASearchShowsItsPlotAndAngleAndOffersTheAngleForRotation)
{
    DrawingGnuplot gnuplot(true);
    ScopedGnuplotRunner runner(&gnuplot);
    // -31.25 is exact in a float and fits the field's three decimals, so the box, the field and
    // the later rotation can all be compared with the same number.
    commands.result = -31.25f;
    choose(RotateTiltAxisWidget::ManualSearch);
    prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");

    start();

    EXPECT_EQ(gnuplot.scripts, std::vector<std::string>{"plot_makePPM.plt"});
    const std::vector<QWidget*> windows = resultWindows();
    ASSERT_EQ(windows.size(), 1u);
    QWidget* window = windows[0];
    EXPECT_TRUE(window->isWindow()) << "a window of its own";
    EXPECT_EQ(window->parentWidget(), dialog.get())
        << "a window of the dialog, which the window manager keeps it above: the result box brings the dialog up";
    EXPECT_GE(window->minimumWidth(), 640);
    EXPECT_GE(window->minimumHeight(), 480);
    auto* picture = window->findChild<QLabel*>();
    ASSERT_TRUE(picture);
    // The pixmap keeps the 4 x 3 pixels of the file. The label stretches it to fill the window,
    // which is at least 640 x 480.
    EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).size(), QSize(4, 3));
    EXPECT_TRUE(picture->hasScaledContents());

    const ScriptedPrompts::Record& box = lastPrompt(prompts);
    EXPECT_EQ(box.text, "Best tilt axis angle is: \n\n          -31.25\n\n...using the variance of the "
                        "DiffVectorSpaceImages.\n\n Please check this result in the plot!\n\nIf you want to apply "
                        "the angle, you have to\n select it in 'Manual Input' and Press 'START'.");
    EXPECT_EQ(box.parent, dialog.get());
    EXPECT_TRUE(dialog->isVisible()) << "back after the search";
    EXPECT_EQ(field("manualAngle")->text(), "-31.25");
    EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::ManualInput);
    if (Screenshot::wanted()) {
        Screenshot::saveWidget(*window, "TiltAxisSearchResult");
        screenshotIfAsked(*dialog, "RotateTiltAxisWidgetAfterSearch");
        // Puts the dialog back on screen after the screenshots, so the START below is clicked in
        // the same state with or without them.
        dialog->show();
    }

    // START now rotates the series to the angle found.
    commands.calls.clear();
    // No field or mode is touched before this click: the search itself put -31.25 into the manual
    // field and selected "Manual input".
    start();
    ASSERT_EQ(commands.calls.size(), 1u);
    EXPECT_EQ(commands.calls[0].command, "rotate");
    EXPECT_EQ(commands.calls[0].first, -31.25);
}

// The dialog opens on the automatic search, so no mode is chosen. The text differs from the manual
// search's in one place: "\nselect it" here, "\n select it" there.
TEST_F(TiltAxisDialog, TheAutomaticSearchsMessageHasNoBlankBeforeSelect)
{
    DrawingGnuplot gnuplot(true);
    ScopedGnuplotRunner runner(&gnuplot);
    commands.result = 4.0f;
    prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
    start();
    EXPECT_EQ(lastPrompt(prompts).text,
              "Best tilt axis angle is: \n\n          4\n\n...using the variance of the DiffVectorSpaceImages.\n\n "
              "Please check this result in the plot!\n\nIf you want to apply the angle, you have to\nselect it in "
              "'Manual Input' and Press 'START'.");
    EXPECT_EQ(field("manualAngle")->text(), "4");
}

// The plot is an extra and the angle is the result: a missing picture brings an error box, but the
// search still counts. The first case has exit status 0, so a good status alone must not pass for
// a plot.
TEST_F(TiltAxisDialog, WithoutAPictureTheGnuplotErrorComesAndTheAngleStillArrives)
{
    struct Case {
        const char* name;
        int gnuplotStatus;
        bool stalePicture;
    };
    const Case cases[] = {
        {"gnuplot ran but drew nothing", 0, false},
        {"gnuplot could not be started", -1, false},
        {"a picture of an earlier search lies there", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(-23.5f);
        // An old picture must not be taken for this search's, and its size in bytes would not give
        // it away. The case stands last, so the file does not lie there for the other two.
        if (c.stalePicture)
            writePicture("plot1.ppm");
        DrawingGnuplot gnuplot(false, c.gnuplotStatus);
        ScopedGnuplotRunner runner(&gnuplot);
        commands.result = 2.5f;
        // The order is part of the check: first the error about the plot, then the result box.
        prompts.expectMessage(QMessageBox::Critical, "Gnuplot error")
            .expectMessage(QMessageBox::Information, "SearchTiltAxis Result");

        start();

        // The result box is the last record by now, so the error is picked out by its kind; back()
        // takes the one of this case.
        const std::vector<ScriptedPrompts::Record> errors = prompts.messages(QMessageBox::Critical);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().text,
                  "An error occured calling the system command\n' " +
                      QString::fromStdString(GnuplotRunner::commandLine("plot_makePPM.plt")) +
                      " ' !!\nThe image file 'plot1.ppm' with the plot inside\nwas not found.\n\npossible causes:\n"
                      "Either gnuplot is not installed or its install folder\nis not listed in the PATH variable.");
        EXPECT_TRUE(resultWindows().empty()) << "no result window";
        EXPECT_EQ(field("manualAngle")->text(), "2.5");
        EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::ManualInput);
        EXPECT_TRUE(lastPrompt(prompts).text.startsWith("Best tilt axis angle is: \n\n          2.5\n"));
        EXPECT_EQ(prompts.pendingSteps(), 0u);
    }
}

TEST_F(TiltAxisDialog, AFailedSearchIsReportedAndChangesNothing)
{
    struct Case {
        const char* name;
        float result;
        // Decides the last case. -1 is a possible angle, so with a script of this search it is a
        // result, as AnAngleOfMinusOneThatTheSearchFoundIsAResult shows, and without one a
        // failure. The other values are failures even when a script was written.
        bool writesScript;
    };
    const Case cases[] = {
        {"the core's failure value", KRVTiltAxisRefinement::kSearchFailed, false},
        {"the core's failure value, with a script", KRVTiltAxisRefinement::kSearchFailed, true},
        {"the old marker", 4711.4711f, true},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), true},
        {"infinite", std::numeric_limits<float>::infinity(), true},
        {"memory ran out: -1 and no script of this search", -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(-23.5f);
        // What an earlier search left must not pass for this one's.
        std::ofstream("plot_makePPM.plt") << "earlier\n";
        DrawingGnuplot gnuplot(true);
        ScopedGnuplotRunner runner(&gnuplot);
        commands.result = c.result;
        commands.writesScript = c.writesScript;
        // Typing the step selects the manual search, so START runs that one. The same mode after
        // the failure then shows that the selection was left alone.
        typeInto(field("searchStep"), "2");
        prompts.expectMessage(QMessageBox::Critical, "search tilt axis process failed");

        start();

        EXPECT_EQ(lastPrompt(prompts).text,
                  "Sorry, internal error in the search tilt axis process.\n\nPlease report this error ...\n");
        // This gnuplot would draw if it were asked, so the empty list shows that the dialog
        // stopped before plotting.
        EXPECT_TRUE(gnuplot.scripts.empty()) << "no gnuplot run";
        EXPECT_TRUE(resultWindows().empty());
        EXPECT_EQ(field("manualAngle")->text(), "-23.5");
        EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::ManualSearch);
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(TiltAxisDialog, AnAngleOfMinusOneThatTheSearchFoundIsAResult)
{
    DrawingGnuplot gnuplot(true);
    ScopedGnuplotRunner runner(&gnuplot);
    commands.result = -1.0f;
    prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
    start();
    EXPECT_EQ(field("manualAngle")->text(), "-1");
    EXPECT_EQ(resultWindows().size(), 1u);
}

// The box reports the angle as found, while the manual field takes three decimals: 12.3456 becomes
// 12.346, 89.9999 becomes 90 and -0.0004 becomes 0 without a sign. A header angle with too many
// decimals, by contrast, leaves the field empty.
TEST_F(TiltAxisDialog, AnAngleWithMoreDecimalsThanTheFieldTakesArrivesRounded)
{
    struct Case {
        float result;
        const char* reported;
        const char* field;
    };
    const Case cases[] = {
        {12.3456f, "12.3456", "12.346"},
        {-0.0004f, "-0.0004", "0"},
        {89.9999f, "89.9999", "90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        make(-23.5f);
        DrawingGnuplot gnuplot(true);
        ScopedGnuplotRunner runner(&gnuplot);
        commands.result = c.result;
        prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
        start();
        EXPECT_TRUE(lastPrompt(prompts).text.startsWith(QString("Best tilt axis angle is: \n\n          ") +
                                                             c.reported + "\n"));
        EXPECT_EQ(field("manualAngle")->text(), c.field) << "not the angle from before the search";
        EXPECT_EQ(modes()->checkedId(), RotateTiltAxisWidget::ManualInput);
        closeResultWindows();
    }
}

// Each search shows its plot in the dialog's one result window, which stays when a rotation hides
// the dialog for good.
TEST_F(TiltAxisDialog, EverySearchShowsItsPictureInTheOneResultWindow)
{
    DrawingGnuplot gnuplot(true);
    ScopedGnuplotRunner runner(&gnuplot);
    // Turns null when the window is destroyed, which lets the test tell a window that was reused
    // from one that was closed and replaced.
    QPointer<QWidget> first;
    for (int run = 1; run <= 2; ++run) {
        prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
        // Needed for each run, because a search leaves the dialog on "Manual input", where START
        // would rotate instead of searching again.
        choose(RotateTiltAxisWidget::AutomaticSearch);
        start();
        ASSERT_EQ(resultWindows().size(), 1u) << "run " << run;
        if (!first)
            first = resultWindows()[0];
        EXPECT_EQ(resultWindows()[0], first.data()) << "run " << run;
        auto* picture = first->findChild<QLabel*>();
        ASSERT_TRUE(picture);
        // The first run draws 0x80 (128) and the second 0xA0 (160), so a picture left over from
        // the run before would show here.
        EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(1, 1).red(), 0x80 + 0x20 * (run - 1))
            << "run " << run << " shows its own plot";
    }
    // A search that draws no plot leaves no earlier plot on screen.
    gnuplot.draws = false;
    prompts.expectMessage(QMessageBox::Critical, "Gnuplot error");
    prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
    choose(RotateTiltAxisWidget::AutomaticSearch);
    start();
    EXPECT_TRUE(resultWindows().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "closed, and deleted with it";

    gnuplot.draws = true;
    prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
    choose(RotateTiltAxisWidget::AutomaticSearch);
    start();
    ASSERT_EQ(resultWindows().size(), 1u);
    QPointer<QWidget> last(resultWindows()[0]);
    // Taken before the rotation, because QWidget::setParent() hides a window and moves it. The
    // change of parent has to restore both its place and its visibility.
    const QRect placed = last->geometry();
    // A rotation hides the dialog for good: the picture stays where it was, now the main window's,
    // and a later end of the dialog leaves it; closing the result window deletes it.
    field("manualAngle")->selectAll();
    QTest::keyClicks(field("manualAngle"), "2.5");
    start();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(resultWindows().size(), 1u);
    EXPECT_EQ(resultWindows()[0], last.data());
    EXPECT_EQ(last->parentWidget(), &commands);
    EXPECT_EQ(last->geometry(), placed);
    // One of the searched series' windows from now on, not only the main window's.
    EXPECT_EQ(commands.kept, (std::vector<std::pair<int, QWidget*>>{{kDialogHandle, last.data()}}));
    // Destroying the dialog would take its child windows along. The picture survives because the
    // rotation has already made it a child of the main window.
    dialog.reset();
    ASSERT_FALSE(last.isNull());
    EXPECT_TRUE(last->isVisible());
    last->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(last.isNull());
}

// The factory gets the main window and hands back a plain QWidget, hence the cast. The dialog is a
// child of main, which deletes it at the end of the test, so nothing here does.
TEST(TiltAxisDialogFactory, TheDialogBelongsToTheMainWindowThatCarriesOutItsCommands)
{
    AnalysisServicesImpl services;
    CommandsWindow main;
    QWidget* made = services.createRotateTiltAxisWidget(&main, kDialogHandle, 3.5f);
    auto* dialog = qobject_cast<RotateTiltAxisWidget*>(made);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), &main);
    EXPECT_FALSE(dialog->isVisible()) << "the caller shows it";
    EXPECT_EQ(dialog->findChild<QLineEdit*>("headerAngle")->text(), "3.5");
}

}  // namespace
