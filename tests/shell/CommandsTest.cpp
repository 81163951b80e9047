// The main window's image, reconstruction and tilt-axis commands: what each reports for each result of
// its operation, and the boxes they show.
#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "MainWindowFixture.h"
#include "WindowDoubles.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/VolumeInfoWidget.h"
#include "support/LogRecorder.h"
#include "support/TiltSeries.h"

namespace {

// Fixture for the command tests. Each test registers data sets of its own, runs a slot of the
// window either directly or through its menu action, and then compares four traces: the entries in
// log, the boxes in prompts, the number of places in the registry and the progress dialog.
class Commands : public MainWindowWithData {
protected:
    // The recorder takes the logger from the main window's routing, so an Error opens no box here.
    void SetUp() override
    {
        // The base set-up has to run first, as the window's own log routing is in place after it.
        // The recorder registers last and so receives the messages that the tests count.
        MainWindowWithData::SetUp();
        KRVLogger::getInstance()->registerObserver(&log);
    }
    // Registers a tilt series and returns its handle; tests rely on it being the current data set
    // from then on. release() gives up the pointer, so the fixture must not use or delete the data
    // afterwards. Every series gets the same file name, which is why the results in different
    // cases can be expected under names built from "series".
    int addSeries(int width = 32, int height = 32, int depth = 9)
    {
        return registered.add(makeTiltSeriesFile(width, height, depth, 0.02f).release(), seriesName());
    }
    // The volume counterpart of addSeries. Its header type, MRCVOLUME, is what makes the 2D
    // commands refuse it.
    int addVolume()
    {
        return registered.add(makeDataSet(mrcH::MRCVOLUME, 16, 16, 8), QString::fromStdString(data.file("v.mrc")));
    }
    QString seriesName() const { return QString::fromStdString(data.file("series.mrc")); }
    // Log lines of a type whose text is exactly this.
    int lines(const std::string& text, KRV::MessageType type) const
    {
        return int(std::count_if(log.entries.begin(), log.entries.end(), [&](const LogRecorder::Entry& e) {
            return e.type == type && e.text == text;
        }));
    }
    int messages() const
    {
        return int(std::count_if(log.entries.begin(), log.entries.end(),
                                 [](const LogRecorder::Entry& e) { return e.type != KRV::Debug; }));
    }
    bool progressVisible() const { return window->progress()->isVisible(); }

    RegisteredDataSets registered;
    LogRecorder log;
};

}  // namespace

// The actions are off while a volume is current; the slots are invoked directly, as otherwise only
// through the meta-object.
TEST_F(Commands, VolumesAreRefusedWithTheirBoxes)
{
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> trigger;
        std::vector<std::string> lines;  // in this order
        QString boxText;
    };
    const Case cases[] = {
        {"rebin",
         [](MainWindow& w) { w.RebinningCCDlikePressed(); },
         {"Rebin3DVolume ... not implemented yet", "ERROR: RebinImageStack failed!!"},
         "Rebinning process on 3D volumes not supported yet.\n\nPlease rebin the image stack before 3D "
         "interpolation.\n"},
        {"downsample", [](MainWindow& w) { w.DownsamplePressed(); }, {"ERROR: DownsampleImageStack failed!!"},
         "Downsample process on 3D volumes not supported yet.\n\nPlease downsample the image stack before 3D "
         "interpolation.\n"},
        {"hot-spot filter", [](MainWindow& w) { w.HotSpotFilterPressed(); }, {},
         "HotSpot filter process on 3D volumes not supported."},
    };
    addVolume();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering the volume and the previous case may have logged something, and the
        // comparison of the lines below is exact, so each case starts from an empty log.
        log.entries.clear();
        const int places = registry->getNumberOfPlaces();
        // The step must be queued before the slot runs, as the box is answered while the slot is
        // still executing. Queuing adds no record: if before is 0 here, one box shown makes the
        // size 1.
        prompts.expectMessage(QMessageBox::Information, "Attention");
        const std::size_t before = prompts.records().size();

        c.trigger(*window);

        std::vector<std::string> shown;
        // Debug messages are left out, so the exact comparison covers just the messages of the
        // other types, in the order in which they came.
        for (const LogRecorder::Entry& e : log.entries)
            if (e.type != KRV::Debug)
                shown.push_back(e.text);
        EXPECT_EQ(shown, c.lines);
        // The hot-spot filter expects no lines, so its log may be empty and back() would be
        // undefined. For the others the Warning has to be the very last entry, with Debug entries
        // counted too, as log.entries is not filtered here.
        if (!c.lines.empty()) {
            ASSERT_FALSE(log.entries.empty());
            EXPECT_EQ(log.entries.back().type, KRV::Warning);
        }
        // An assertion rather than an expectation: the next lines read back(), which needs a
        // record to exist and to be the one from this case.
        ASSERT_EQ(prompts.records().size(), before + 1);
        EXPECT_EQ(prompts.records().back().text, c.boxText);
        EXPECT_EQ(prompts.records().back().parent, static_cast<QWidget*>(window.get()));
        EXPECT_EQ(registry->getNumberOfPlaces(), places) << "no new data set";
    }
}

// Runs seven slots with no current data set and tells apart three manners of reporting: a Warning
// in the log, a line on standard output, or nothing beyond what the operation itself logs. The
// hot-spot filter has null in both columns and is the third kind.
TEST_F(Commands, EachSlotReportsAFailedOperationInItsOwnWay)
{
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> run;
        const char* warning;  // the slot's own line, or null
        const char* printed;  // its line on standard output, or null
    };
    const Case cases[] = {
        {"rebin", [](MainWindow& w) { w.RebinningCCDlikePressed(); }, "ERROR: RebinImageStack failed!!", nullptr},
        {"downsample", [](MainWindow& w) { w.DownsamplePressed(); }, "ERROR: DownsampleImageStack failed!!", nullptr},
        {"hot-spot filter", [](MainWindow& w) { w.HotSpotFilterPressed(); }, nullptr, nullptr},
        {"smooth", [](MainWindow& w) { w.SmoothPressed(); }, "ERROR: smooth failed!!", nullptr},
        {"centring", [](MainWindow& w) { w.ImageCenteringPressed(); }, nullptr, "ERROR: CenterShift failed!! \n"},
        {"3D interpolation", [](MainWindow& w) { w.InterpolatePressed(); }, "ERROR: Interpolate2Volume failed!!",
         nullptr},
        {"rotation", [](MainWindow& w) { w.rotateToTiltAxis(12.5); }, nullptr, "ERROR: RotateToTiltAxis failed!! \n"},
    };
    // No data set is current: every operation answers -1.
    window->currentDataSet().clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        // Progress is reported before the slot runs, so the later check that the dialog is hidden
        // does not pass merely because nobody had opened it.
        window->DisplayProgress(0, "before", 0, 0);

        // The capture spans just the slot. It must be ended by GetCapturedStdout before the next
        // case starts one, as GoogleTest allows a single capture of standard output at a time.
        testing::internal::CaptureStdout();
        c.run(*window);
        const std::string printed = testing::internal::GetCapturedStdout();

        // The whole output is compared, not searched: a null column means that nothing at all was
        // printed, and the two printed lines include the blank before their line break.
        EXPECT_EQ(printed, c.printed ? c.printed : "");
        const int warnings = log.count(KRV::Warning);
        if (c.warning) {
            EXPECT_EQ(lines(c.warning, KRV::Warning), 1);
            // Together with the line before, this proves that the expected text is the sole
            // Warning: one entry has that text and there is one entry of that type.
            EXPECT_EQ(warnings, 1);
        } else {
            EXPECT_EQ(warnings, 0) << "no line of its own in the log";
        }
        EXPECT_GE(log.count(KRV::Error), 1) << "the facade's own failure line";
        EXPECT_FALSE(progressVisible()) << "hidden when the operation returns";
        EXPECT_TRUE(prompts.records().empty());
    }
}

// Each case adds a fresh series, because the preceding case left its own result current; the 3D
// interpolation, for example, leaves a volume, on which a 2D command would be refused.
TEST_F(Commands, SuccessfulOperationsAddTheirDataSetAndNoFailureLine)
{
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> run;
        // Goes between the base name and the extension of the source: "series" with "_rot12.5"
        // gives "series_rot12.5.mrc". The rotation angle passed to the slot is thus part of the
        // name.
        const char* suffix;
        int state;  // of the result, which is current
    };
    const Case cases[] = {
        {"rebin", [](MainWindow& w) { triggerOffered(w, "&Rebin MRC data (like on a CCD chip)"); }, "_bi", 2},
        {"downsample", [](MainWindow& w) { triggerOffered(w, "&Downsample MRC data (Gaussian filter)"); },
         "_downsampled", 2},
        {"hot-spot filter", [](MainWindow& w) { triggerOffered(w, "&Hot-spot filter"); }, "_fi", 2},
        {"smooth", [](MainWindow& w) { triggerOffered(w, "&Smooth"); }, "_smooth", 2},
        {"centring", [](MainWindow& w) { triggerOffered(w, "&Pattern centering"); }, "_sh", 2},
        // As the tilt-axis dialog does.
        {"rotation", [](MainWindow& w) { w.rotateToTiltAxis(12.5); }, "_rot12.5", 2},
        {"3D interpolation", [](MainWindow& w) { triggerOffered(w, "&3D interpolation"); }, "_re", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSeries();
        // What the loader does: the actions of a tilt series are on.
        window->updateActionStatus(2);
        log.entries.clear();
        // Counted after the source was added, so the difference is the result alone. The count
        // also serves as the handle expected for the result: with 3 places, taken by handles 0 to
        // 2, the new data set has handle 3 and there are 4 places.
        const int places = registry->getNumberOfPlaces();

        testing::internal::CaptureStdout();
        c.run(*window);
        const std::string printed = testing::internal::GetCapturedStdout();

        // The handle checks and the file name below use places as a valid handle, which holds only
        // if a data set was really added, so the case stops here otherwise.
        ASSERT_EQ(registry->getNumberOfPlaces(), places + 1);
        EXPECT_EQ(registry->getCurrentHandle(), places);
        EXPECT_EQ(registry->getFileName(places).toStdString(), data.file(std::string("series") + c.suffix + ".mrc"));
        EXPECT_FALSE(log.contains("failed", KRV::Warning));
        EXPECT_EQ(log.count(KRV::Error), 0);
        EXPECT_EQ(printed.find("failed"), std::string::npos);
        EXPECT_FALSE(progressVisible());
        EXPECT_TRUE(prompts.records().empty());
        // The menus follow the result at once, with no click on its information window.
        EXPECT_EQ(actionState(*window), c.state);
    }
}

// Every image operation's result, saved and opened again as the user does it, is a tilt series
// with the tilt angles and per-slice pixel sizes of the result it was saved from.
TEST_F(Commands, EveryImageOperationsResultComesBackFromItsFileAsATiltSeriesWithItsAngles)
{
    // Here run takes no window, unlike in the other tables: the lambdas capture the fixture,
    // because the background subtraction has to queue its answers in prompts before it triggers
    // the action.
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"background subtraction",
         [this] {
             // The command shows a notice and then a question. Both steps are queued in that
             // order, and Yes is needed for the subtraction to run at all.
             prompts.expectMessage(QMessageBox::Information, "Substract Background")
                 .expectMessage(QMessageBox::Question, "Substract Background", QMessageBox::Yes);
             triggerOffered(*window, "&Substract Background");
         }},
        {"smoothing", [this] { triggerOffered(*window, "&Smooth"); }},
        {"hot-spot filter", [this] { triggerOffered(*window, "&Hot-spot filter"); }},
        {"centring", [this] { triggerOffered(*window, "&Pattern centering"); }},
        // As the tilt-axis dialog does.
        {"rotation", [this] { window->rotateToTiltAxis(12.5); }},
        {"rebin", [this] { triggerOffered(*window, "&Rebin MRC data (like on a CCD chip)"); }},
        {"downsample", [this] { triggerOffered(*window, "&Downsample MRC data (Gaussian filter)"); }},
    };
    const int depth = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int source = addSeries(32, 32, depth);
        window->updateActionStatus(2);
        // The capture merely keeps the operation's console output out of the test log; the
        // returned text is dropped.
        testing::internal::CaptureStdout();
        c.run();
        testing::internal::GetCapturedStdout();
        const int result = registry->getCurrentHandle();
        // A failed operation would leave the source current, and the test would then save and
        // reopen the source, comparing it with itself.
        ASSERT_NE(result, source);
        // The header is copied by value, so the comparison at the end does not depend on what the
        // registry does with the result while the file is saved and opened.
        const mrcH made = registry->getVolumeByHandle(result)->header;

        // The handle of the result is part of the name, so no case can read back a file that an
        // earlier case wrote.
        const QString file = QString::fromStdString(data.file(std::string("saved_") + std::to_string(result) + ".mrc"));
        prompts.expectSaveFile("Save MRC file", file);
        triggerOffered(*window, "&Save MRC file");
        prompts.expectOpenFile("Open MRC file", file);
        testing::internal::CaptureStdout();
        triggerOffered(*window, "&Open MRC file");
        testing::internal::GetCapturedStdout();
        const int opened = registry->getCurrentHandle();
        ASSERT_NE(opened, result) << "the saved file opens as a data set of its own";
        // No queued step is left over, which shows that both file dialogs were really asked for
        // and that the data set compared below came through them.
        EXPECT_EQ(prompts.pendingSteps(), 0u);

        const mrcH back = registry->getVolumeByHandle(opened)->header;
        EXPECT_EQ(back.type, mrcH::TILT_SERIES);
        EXPECT_EQ(registry->getType(unsigned(opened)), int(mrcH::TILT_SERIES));
        // The value grows by 152 with each slice, so the five slices used here give 760. A file
        // written without its per-slice entries would not have it.
        EXPECT_EQ(back.next, 152 * depth);
        for (int z = 0; z < depth; ++z) {
            EXPECT_FLOAT_EQ(back.a_tilt[z], made.a_tilt[z]) << "slice " << z;
            EXPECT_FLOAT_EQ(back.pixelsize[z], made.pixelsize[z]) << "slice " << z;
        }
        // The loop above compares two headers with each other and would also pass if both had lost
        // their angles, for instance with zeros in each. The fixed end values of the test series,
        // -20 for the first slice and 20 for the last, rule that out.
        EXPECT_FLOAT_EQ(back.a_tilt[0], -20.0f);
        EXPECT_FLOAT_EQ(back.a_tilt[depth - 1], 20.0f);
    }
}

// A 2D command on a volume and a 3D command on a tilt series: the slots are invoked directly, as
// their menus are off then.
TEST_F(Commands, CommandsRefuseTheOtherKindOfDataSetWithOneBox)
{
    // The command name is not just a label for the trace: it is expected in quotation marks in the
    // text of the box, so it has to match the program's wording, spelling included.
    struct Case {
        const char* command;
        std::function<void(MainWindow&)> run;
        bool needsVolume;
    };
    const Case cases[] = {
        {"Substract Background", [](MainWindow& w) { w.SubstractBackgroundPressed(); }, false},
        {"Smooth", [](MainWindow& w) { w.SmoothPressed(); }, false},
        {"Pattern centering", [](MainWindow& w) { w.ImageCenteringPressed(); }, false},
        {"Refine Tilt Axis", [](MainWindow& w) { w.RotateToTiltAxisPressed(); }, false},
        {"3D interpolation", [](MainWindow& w) { w.InterpolatePressed(); }, false},
        {"2D Peak Search", [](MainWindow& w) { w.reflexSearch3d(); }, false},
        {"Peak search", [](MainWindow& w) { w.SearchReflexesPressed(); }, true},
        {"Cell determination", [](MainWindow& w) { w.CalculateCell(); }, true},
        {"Peak integration", [](MainWindow& w) { w.IndicateReflexesPressed(); }, true},
        {"Find Reflections Vyq", [](MainWindow& w) { w.SearchReflexesPressedTestVyq(); }, true},
    };
    // Both data sets are registered once, before the loop. A refused command must leave them as
    // they were, so the cases can share them and merely switch which one is current.
    const int series = addSeries();
    const int volume = addVolume();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Picks the kind the command does not accept. "Smooth" has needsVolume false, so the
        // volume becomes current, the actions are set to state 3, and the box has to contain
        // "Smooth" in quotation marks followed by "works on a tilt series".
        const int other = c.needsVolume ? series : volume;
        window->currentDataSet().choose(other);
        window->updateActionStatus(c.needsVolume ? 2 : 3);
        log.entries.clear();
        const int places = registry->getNumberOfPlaces();
        prompts.expectMessage(QMessageBox::Information, "Attention");
        const std::size_t before = prompts.records().size();

        c.run(*window);

        ASSERT_EQ(prompts.records().size(), before + 1) << "one box";
        const std::string text = prompts.records().back().text.toStdString();
        EXPECT_NE(text.find(std::string("\"") + c.command + "\" works on " +
                            (c.needsVolume ? "a volume" : "a tilt series")),
                  std::string::npos)
            << text;
        EXPECT_EQ(registry->getNumberOfPlaces(), places) << "no result registered";
        // The peak commands would leave their result here rather than in a new place, so the count
        // of places alone would not reveal that one of them had run.
        EXPECT_EQ(registry->getReflections(unsigned(other)), nullptr) << "nothing stored";
        EXPECT_EQ(registry->getCurrentHandle(), other);
        EXPECT_EQ(log.count(KRV::Error), 0);
        EXPECT_FALSE(progressVisible());
    }
}

// A width of 33 cannot be halved evenly. The operation logs the Error and the slot adds its
// Warning, as with no data set; the Attention box is tied to the data set being a volume, so it
// must not appear.
TEST_F(Commands, RebinningAnOddWidthFailsWithoutABox)
{
    addSeries(33, 32, 3);
    const int places = registry->getNumberOfPlaces();

    window->RebinningCCDlikePressed();

    EXPECT_EQ(lines("Error during Rebin Image Stack !", KRV::Error), 1);
    EXPECT_EQ(lines("ERROR: RebinImageStack failed!!", KRV::Warning), 1);
    EXPECT_TRUE(prompts.records().empty()) << "no Attention box: it is no volume";
    EXPECT_EQ(registry->getNumberOfPlaces(), places);
    EXPECT_FALSE(progressVisible()) << "the dialog goes although the last step was never reported";
}

// A series of a single slice makes the reconstruction fail with -2 after it has started. The
// slot's Warning, which appears when no data set is current, must then stay away, since the
// operation's own Error already tells the user.
TEST_F(Commands, AFailedReconstructionIsNotReportedTwice)
{
    addSeries(32, 32, 1);

    window->InterpolatePressed();

    EXPECT_EQ(lines("Interpolate2Volume process started ...", KRV::Normal), 1);
    EXPECT_EQ(lines("Error while interpolating volume !", KRV::Error), 1);
    EXPECT_EQ(lines("ERROR: Interpolate2Volume failed!!", KRV::Warning), 0) << "-2 adds nothing";
    EXPECT_FALSE(progressVisible());
}

TEST_F(Commands, BackgroundSubtractionAskedTwiceAndAnsweredNoDoesNothing)
{
    const int handle = addSeries();
    const int places = registry->getNumberOfPlaces();
    window->updateActionStatus(2);
    // Cleared after the series was added and the actions updated, because the test demands a
    // completely empty log at the end, without even a Debug entry.
    log.entries.clear();
    prompts.expectMessage(QMessageBox::Information, "Substract Background")
        .expectMessage(QMessageBox::Question, "Substract Background", QMessageBox::No);

    triggerOffered(*window, "&Substract Background");

    // Asserted, as the checks below index both records. The order matters as well: the notice is
    // record 0 and the question record 1.
    ASSERT_EQ(prompts.records().size(), 2u);
    EXPECT_EQ(prompts.records()[0].text,
              "Attention!!\n\nActually the 'subtract background' process is quite slow \nand incorrect, since the "
              "morphologic open method operates\non 8 bit data and not on 16 bit!\n");
    EXPECT_EQ(prompts.records()[1].text,
              "Start background correction?\nOnly go on if you want to test these function.\n");
    EXPECT_EQ(prompts.records()[1].buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so confirming the question without choosing does not start the
    // process.
    EXPECT_EQ(prompts.records()[1].defaultButton, QMessageBox::No);
    EXPECT_TRUE(log.entries.empty()) << "nothing logged";
    EXPECT_EQ(registry->getNumberOfPlaces(), places);
    EXPECT_EQ(registry->getCurrentHandle(), handle);
}

// Covers Yes twice in one test: first with a series, where a result is added, then with none,
// where the operation fails. The log is not cleared in between; the count of 0 after the first run
// shows that the 1 at the end belongs to the second.
TEST_F(Commands, BackgroundSubtractionAnsweredYesRunsAndReportsFailure)
{
    addSeries();
    const int places = registry->getNumberOfPlaces();
    prompts.expectMessage(QMessageBox::Information, "Substract Background")
        .expectMessage(QMessageBox::Question, "Substract Background", QMessageBox::Yes);
    window->SubstractBackgroundPressed();
    EXPECT_EQ(registry->getNumberOfPlaces(), places + 1);
    EXPECT_EQ(lines("ERROR: SubstractBackground failed!!", KRV::Warning), 0);

    // The current data set is taken away but the two boxes are still queued: the slot asks its
    // questions first, and the absence of data shows up only when the operation runs.
    window->currentDataSet().clear();
    prompts.expectMessage(QMessageBox::Information, "Substract Background")
        .expectMessage(QMessageBox::Question, "Substract Background", QMessageBox::Yes);
    window->SubstractBackgroundPressed();
    EXPECT_EQ(lines("ERROR: SubstractBackground failed!!", KRV::Warning), 1);
}

TEST_F(Commands, TiltAxisSearchesLogAndReturnWhatTheSearchGives)
{
    addSeries();
    // Where the result folder would go lies a file: the search cannot run.
    data.write("series_tilt_angle_search", "not a folder");

    const float manual = window->searchTiltAxisManual(0.0, 1.0, 1.0);

    EXPECT_EQ(manual, 777777.75f) << "the failure value passes through";
    EXPECT_EQ(lines("search tilt rotation process started ...", KRV::Normal), 1);
    // The value is logged in a stream's default format of six significant digits, so 777777.75
    // appears as 777778. The returned number itself is compared unrounded above.
    EXPECT_EQ(lines("Best tilt axis angle found is: 777778", KRV::Normal), 1);
    EXPECT_FALSE(progressVisible());

    log.entries.clear();
    // The second search keeps its pictures in a folder whose name ends in "_in2D", so the file
    // that blocked the manual search is not in its way and the trials can run.
    const float in2D = window->searchTiltAxisAutomated(90.0, true);
    ASSERT_TRUE(std::filesystem::is_directory(data.file("series_tilt_angle_search_in2D")));
    // No trial of the pattern scores: the failure value comes back after trials that left their pictures.
    EXPECT_FALSE(std::filesystem::is_empty(data.file("series_tilt_angle_search_in2D")));
    // The expected text is built with the same default formatting as the log line, so the test
    // needs no fixed angle and holds for whatever value the search returns.
    std::ostringstream text;
    text << in2D;
    EXPECT_EQ(lines("Best tilt axis angle found is: " + text.str(), KRV::Normal), 1);
    EXPECT_FALSE(progressVisible());
    EXPECT_TRUE(prompts.records().empty());
}

// Zero is the handler's sign of failure, and -0.0f compares equal to 0.0f, so both must be
// reported. Other values, negative ones included, are angles: -1 is a success here, although it
// means failure elsewhere in these commands.
TEST_F(Commands, ASearchEndsWithItsCompletionHandler)
{
    struct Case {
        float result;
        bool failed;
    };
    const Case cases[] = {{0.0f, true}, {-0.0f, true}, {12.5f, false}, {-1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        log.entries.clear();
        window->DisplayProgress(0, "search tilt axis in 3D ...", 0, 0);
        // The box is queued for the failing results alone; for the others the number of records
        // has to stay the same.
        if (c.failed)
            prompts.expectMessage(QMessageBox::Information, "search tilt axis");
        const std::size_t boxes = prompts.records().size();

        testing::internal::CaptureStdout();
        window->SearchTiltAxisDone(c.result);
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_FALSE(progressVisible());
        if (c.failed) {
            // This failure line has the type Debug, not Warning as in the other commands, so the
            // user learns of the failure from the box.
            EXPECT_EQ(lines("ERROR: search tilt axis process failed or was canceled!!", KRV::Debug), 1);
            ASSERT_EQ(prompts.records().size(), boxes + 1);
            EXPECT_EQ(prompts.records().back().text, "search tilt axis process failed or was canceled.\n");
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(printed, "search tilt axis done()\n");
            EXPECT_EQ(prompts.records().size(), boxes);
            // A success leaves no entry of any type in the log; its one trace is the line on
            // standard output.
            EXPECT_TRUE(log.entries.empty());
        }
    }
}

namespace {

// The analysis windows that the commands open: a tilt-axis dialog and a 2D peak-search tool that
// note what they were given.
class DialogServices : public RecordingAnalysisServices {
public:
    // Returns a plain widget without a parent in place of the real dialog. The caller has to show
    // it and see to its deletion; this object keeps just a guarded pointer.
    QWidget* createRotateTiltAxisWidget(TiltAxisCommands* commands, int handle, float angle) override
    {
        givenCommands = commands;
        givenHandle = handle;
        givenAngle = angle;
        dialog = new QWidget();
        return dialog;
    }
    QWidget* createFindReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger, UiInstanceHandler*) override
    {
        toolHandle = handle;
        toolRegistry = registry;
        toolLogger = logger;
        tool = new QWidget();
        return tool;
    }
    TiltAxisCommands* givenCommands = nullptr;
    // Starts at -2, which is neither a valid handle nor the -1 that stands for no current data
    // set, so a call that never came cannot be mistaken for one with either.
    int givenHandle = -2;
    float givenAngle = 0.0f;
    // QPointer turns null when its widget is destroyed. That lets the tests observe the deletion
    // without owning the widgets or touching freed memory.
    QPointer<QWidget> dialog, tool;
    int toolHandle = -2;
    MRCDataHandler* toolRegistry = nullptr;
    KRVLogger* toolLogger = nullptr;
};

}  // namespace

TEST_F(Commands, TheTiltAxisDialogGetsTheFirstImagesAxisAndCallsBackThisWindow)
{
    // The services must exist before the command runs and outlive the dialog, as the command
    // obtains its widget from them.
    DialogServices services;
    const int handle = addSeries();
    // The first two images get different axes, so that the angle handed to the dialog shows which
    // image it was read from.
    registry->getVolumeByHandle(handle)->header.tiltaxis[0] = -23.5f;
    registry->getVolumeByHandle(handle)->header.tiltaxis[1] = 7.0f;

    window->RotateToTiltAxisPressed();

    EXPECT_EQ(services.givenAngle, -23.5f);
    // The cast matters: the address of a base class part may differ from that of the window
    // object, so the pointers are compared as the same base type.
    EXPECT_EQ(services.givenCommands, static_cast<TiltAxisCommands*>(window.get()));
    EXPECT_EQ(services.givenHandle, handle) << "bound to the current data set";
    ASSERT_FALSE(services.dialog.isNull());
    EXPECT_TRUE(services.dialog->isVisible()) << "shown, not waited for";
    EXPECT_EQ(lines("RotateTiltAxisWidget erzeugen ...", KRV::Debug), 1);
    services.dialog->close();
    // Closing the dialog merely schedules its deletion. Without running the deferred deletes here,
    // the pointer would still be set in the next check.
    runDeferredDeletes();
    EXPECT_TRUE(services.dialog.isNull()) << "closing the dialog deletes it";
}

TEST_F(Commands, PeakSearchCommandsReachTheFacade)
{
    DialogServices services;
    // The size of 24 is also the row length in the index y * 24 + x below. The block covers 3
    // voxels in each direction, 27 in total, and runs in each of the slices 10 to 12 from index 5
    // * 24 + 5 = 125 to 7 * 24 + 7 = 175.
    const int handle = registered.add(makeDataSet(mrcH::MRCVOLUME, 24, 24, 24),
                                      QString::fromStdString(data.file("v.mrc")));
    // A bright block the search finds.
    for (int z = 10; z < 13; ++z)
        for (int y = 5; y < 8; ++y)
            for (int x = 5; x < 8; ++x)
                registry->getVolumeByHandle(handle)->GetChunkPointer(unsigned(z))[y * 24 + x] = 3000;

    window->SearchReflexesPressed();
    ASSERT_NE(registry->getReflections(unsigned(handle)), nullptr);
    // The 27 bright voxels touch each other and have to come out as one reflection, not as one for
    // each voxel or slice.
    EXPECT_EQ(registry->getReflections(unsigned(handle))->size(), 1u);
    EXPECT_FALSE(progressVisible());

    // The 2D search runs on the images of a tilt series.
    const int series = addSeries();
    window->reflexSearch3d();
    EXPECT_EQ(services.toolHandle, series);
    EXPECT_EQ(services.toolRegistry, registry);
    EXPECT_EQ(services.toolLogger, KRVLogger::getInstance());
    ASSERT_FALSE(services.tool.isNull());
    EXPECT_TRUE(services.tool->isVisible());
    services.tool->close();
    runDeferredDeletes();
    EXPECT_TRUE(services.tool.isNull()) << "nobody keeps the tool: closing deletes it";
}

// Follows a result from its creation to its release: closing the frame asks about the unsaved
// data, the answer Save leads to the file dialog, and after the file is written the window goes
// and the registry lets go of the volume.
TEST_F(Commands, AResultsWindowSavesItThroughTheFacadeWhenClosed)
{
    addSeries();
    window->SmoothPressed();
    const int result = registry->getCurrentHandle();
    ASSERT_TRUE(registry->isUnsaved(unsigned(result)));
    QPointer<QWidget> info = window->windowHub()->getInfoWidgetReference(unsigned(result));
    ASSERT_FALSE(info.isNull());
    // qobject_cast gives null if the parent is no sub-window, so the assertion after it also
    // checks that the information widget sits directly in its frame.
    QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(info->parentWidget());
    ASSERT_FALSE(frame.isNull());
    const std::string target = data.file("smoothed.mrc");
    // The voxels are copied before the close, since the volume is released with its window and
    // could not be read for the comparison afterwards.
    const std::vector<short> expected = storedVoxels(*registry->getVolumeByHandle(result));
    prompts.expectMessage(QMessageBox::Question, "This data set has not been saved yet", QMessageBox::Save)
        .expectSaveFile("Save MRC file", QString::fromStdString(target));

    frame->close();
    runDeferredDeletes();

    EXPECT_TRUE(info.isNull()) << "saved, so the window closed";
    EXPECT_TRUE(frame.isNull()) << "and its frame with it";
    EXPECT_EQ(registry->getVolumeByHandle(result), nullptr) << "released";
    // The file is read anew from disk, independently of the registry, so the comparison shows what
    // was actually stored.
    TyxMRCFileHandler files;
    std::unique_ptr<TyxMRCData> written(files.readMRCFile(target));
    ASSERT_TRUE(written);
    EXPECT_EQ(storedVoxels(*written), expected);
}

// Every command that works on the current data set, run with none: what each says, as it always
// has. The slots are invoked directly, as their menus are off then.
TEST_F(Commands, WithoutADataSetEachCommandSaysWhatItAlwaysSaid)
{
    struct Box {
        QMessageBox::Icon icon;
        const char* title;
        QMessageBox::StandardButton answer;
    };
    struct Case {
        const char* command;
        std::function<void(MainWindow&)> run;
        std::vector<Box> boxes;
        std::vector<std::string> warnings;  // the Warning lines, in order
        bool errors;                        // whether the operation logs its own failure
    };
    const std::string noDataSet = "No data set open. Please load data set first.";
    const std::string noCurrent = "no current dataset available";
    // The cases form groups: a Warning and nothing else, a box saying that the option is disabled,
    // no reaction at all (wizard, tilt-axis refinement, change of cell parameters), and commands
    // that start regardless and leave an Error. The background subtraction combines its two boxes
    // with a Warning and an Error.
    const std::vector<Case> cases = {
        {"Cell determination", [](MainWindow& w) { w.CalculateCell(); }, {}, {noDataSet}, false},
        {"Peak integration", [](MainWindow& w) { w.IndicateReflexesPressed(); }, {}, {noDataSet}, false},
        {"3D Viewer", [](MainWindow& w) { w.View3DPressed(); }, {}, {noDataSet}, false},
        {"Max Overlap", [](MainWindow& w) { w.MaxOverlapPressed(); }, {}, {noDataSet}, false},
        {"Max Overlap Spheres", [](MainWindow& w) { w.MaxOverlapSpheresPressed(); }, {}, {noDataSet}, false},
        {"grid points as reflections", [](MainWindow& w) { w.gridPointsAsReflectionsPressed(); }, {}, {noDataSet},
         false},
        {"format C:", [](MainWindow& w) { w.privateButtonPressed(); }, {}, {noDataSet}, false},
        {"Save MRC file", [](MainWindow& w) { w.SavePressed(); }, {}, {noDataSet}, false},
        {"Load CELL file", [](MainWindow& w) { w.LoadCellParametersPressed(); }, {}, {noDataSet}, false},
        {"Save CELL file", [](MainWindow& w) { w.SaveCellParametersPressed(); }, {}, {noDataSet}, false},
        {"save reflections", [](MainWindow& w) { w.saveReflections(); }, {}, {noDataSet}, false},
        {"save indicated reflections", [](MainWindow& w) { w.saveIndicatedReflections(); }, {}, {noDataSet}, false},
        {"load reflections", [](MainWindow& w) { w.loadReflections(); }, {}, {noDataSet}, false},
        {"Close", [](MainWindow& w) { w.CloseCurrentPressed(); }, {}, {noCurrent}, false},
        {"Close without saving", [](MainWindow& w) { w.CloseCurrentWithoutSavingPressed(); }, {}, {noCurrent}, false},
        {"Cell calculation Parameter",
         [](MainWindow& w) { w.openCellDetectParameterWidget(); },
         {{QMessageBox::Information, "option disabled", QMessageBox::Ok}},
         {},
         false},
        {"Calculate cell with wizard", [](MainWindow& w) { w.calculateCellWithWizard(); }, {}, {}, false},
        {"Refine Tilt Axis", [](MainWindow& w) { w.RotateToTiltAxisPressed(); }, {}, {}, false},
        // These run on none, and their operations or the hub say what failed.
        {"Substract Background",
         [](MainWindow& w) { w.SubstractBackgroundPressed(); },
         {{QMessageBox::Information, "Substract Background", QMessageBox::Ok},
          {QMessageBox::Question, "Substract Background", QMessageBox::Yes}},
         {"ERROR: SubstractBackground failed!!"},
         true},
        {"Smooth", [](MainWindow& w) { w.SmoothPressed(); }, {}, {"ERROR: smooth failed!!"}, true},
        {"Pattern centering", [](MainWindow& w) { w.ImageCenteringPressed(); }, {}, {}, true},
        {"3D interpolation", [](MainWindow& w) { w.InterpolatePressed(); }, {}, {"ERROR: Interpolate2Volume failed!!"},
         true},
        {"Peak search", [](MainWindow& w) { w.SearchReflexesPressed(); }, {}, {}, true},
        {"2D Peak Search", [](MainWindow& w) { w.reflexSearch3d(); }, {}, {}, true},
        {"Find Reflections Vyq", [](MainWindow& w) { w.SearchReflexesPressedTestVyq(); }, {}, {}, true},
        {"2D Viewer", [](MainWindow& w) { w.View2DPressed(); }, {}, {}, true},
        {"View MRC Header",
         [](MainWindow& w) { w.mrcHeaderInfoPressed(); },
         {},
         {"PropertiesArea::showDetails: no data set with handle -1"},
         false},
        {"Change cell parameters", [](MainWindow& w) { w.ChangeCellParametersPressed(); }, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Done anew for each case, so that no command depends on what the one before it left
        // current, and placed before the log is cleared so that its messages are not counted.
        window->currentDataSet().clear();
        log.entries.clear();
        const std::size_t before = prompts.records().size();
        for (const Box& box : c.boxes)
            prompts.expectMessage(box.icon, QString::fromLatin1(box.title), box.answer);

        c.run(*window);

        std::vector<std::string> warnings;
        for (const LogRecorder::Entry& e : log.entries)
            if (e.type == KRV::Warning)
                warnings.push_back(e.text);
        EXPECT_EQ(warnings, c.warnings);
        // Compares whether there was an Error, not how many, as an operation may log more than one
        // line for a single failure.
        EXPECT_EQ(log.count(KRV::Error) > 0, c.errors);
        // The number has to match exactly, so a command such as "Save MRC file" that asked for a
        // file name before noticing the missing data would fail here. It also makes the index
        // before + k valid in the loop below.
        ASSERT_EQ(prompts.records().size(), before + c.boxes.size()) << "the boxes, and no dialog";
        for (std::size_t k = 0; k < c.boxes.size(); ++k)
            EXPECT_EQ(prompts.records()[before + k].title.toStdString(), c.boxes[k].title);
        EXPECT_EQ(registry->getCurrentHandle(), -1);
        EXPECT_FALSE(progressVisible());
    }
}
