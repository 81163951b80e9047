// The gnuplot picture window: its title, the gnuplot run and what it prints, the picture shown or
// left out, and saving the picture.
#include "gui_support/Screenshot.h"
#include "viewers/GnuplotWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui_support/ScriptedPrompts.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

// A gnuplot double that, like gnuplot, draws the script's picture (a plain colour) before it
// returns, unless told not to draw.
class DrawingGnuplot : public RecordingGnuplot {
public:
    // The picture's name is relative to the working directory at the time of the run, and the
    // status is handed to the recording base class.
    DrawingGnuplot(std::string picture, int status, bool draws)
        : RecordingGnuplot(status), m_picture(std::move(picture)), m_draws(draws)
    {
    }
    // Leaves the picture in place before the call returns, because the window looks for it right
    // after the run. The file is written whatever the status is, so a test can combine a failure
    // status with a drawn picture.
    int execute(const std::string& scriptName) override
    {
        if (m_draws) {
            // The tests rely on this size and colour: 320 by 240 is what the label's pixmap and
            // the saved files must have, and the colour is looked for in the window's screenshot.
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(QColor(200, 30, 40));
            image.save(QString::fromStdString(m_picture), "PNG");
        }
        return RecordingGnuplot::execute(scriptName);
    }

private:
    std::string m_picture;
    bool m_draws;
};

// Captures standard output from construction until the first text(), which ends the capture and
// keeps the result; later calls return the kept text. The destructor calls text() too, so that a
// capture never outlives its scope. GoogleTest allows one capture of stdout at a time, so two of
// these must not overlap.
struct Console {
    Console() { testing::internal::CaptureStdout(); }
    std::string text() { return done ? captured : (done = true, captured = testing::internal::GetCapturedStdout()); }
    ~Console() { text(); }
    bool done = false;
    std::string captured;
};

// A window built in a scratch folder with a drawing gnuplot double.
struct WindowRun {
    // The order of the members matters, as they are destroyed in reverse: the runner scope goes
    // before the double it points to, and the working directory guard before the folder it was
    // given.
    ScratchDir folder;
    ScopedWorkingDirectory cwd{folder.path()};
    std::unique_ptr<DrawingGnuplot> gnuplot;
    std::unique_ptr<ScopedGnuplotRunner> scope;
    std::string console;
    // Becomes null when the window deletes itself, so the destructor also works after a test has
    // closed the window.
    QPointer<GnuplotWidget> window;

    // Installs the double first and then builds the window, whose constructor already runs gnuplot
    // and loads the picture. The picture's name goes to both the double and the window, so that
    // one writes the file the other reads.
    WindowRun(int status, bool draws, const std::string& title = "RPlot", const std::string& picture = "RPlot.png")
        : gnuplot(std::make_unique<DrawingGnuplot>(picture, status, draws)),
          scope(std::make_unique<ScopedGnuplotRunner>(gnuplot.get()))
    {
        // The logger announces its own construction on the console; that is not the window's.
        KRVLogger::getInstance();
        Console out;
        window = new GnuplotWidget("RPlot.plt", picture, title, nullptr);
        // Ends the capture, so that only the output of the window's construction is kept.
        console = out.text();
    }
    // Closes the window while the folder and the gnuplot double still exist; the members go only
    // after this body.
    ~WindowRun()
    {
        if (window)
            window->close();
        // A window with WA_DeleteOnClose is deleted through a posted event. No event loop runs
        // here, so the event has to be sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Searches the window's children, not its layout, and so also finds a label that was left out
    // of the layout.
    QLabel* label() const { return window->findChild<QLabel*>(); }
    // Gives the widget in column 0 of a row, or null if the layout has nothing there. Row 0 holds
    // the menu bar and row 1 the picture, if there is one.
    QWidget* atRow(int row) const
    {
        auto* layout = qobject_cast<QGridLayout*>(window->layout());
        QLayoutItem* item = layout ? layout->itemAtPosition(row, 0) : nullptr;
        return item ? item->widget() : nullptr;
    }
};

TEST(GnuplotWindow, TitleSizeAndMenu)
{
    // Only a title of exactly one space stands for the default title; an empty one and one of two
    // spaces are taken as they are.
    const struct {
        std::string title;
        QString shown;
    } cases[] = {{" ", "Gnuplot Widget"}, {"", ""}, {"Radius plot", "Radius plot"}, {"  ", "  "}};
    for (const auto& c : cases) {
        WindowRun run(0, true, c.title);
        EXPECT_EQ(run.window->windowTitle(), c.shown) << "[" << c.title << "]";
        EXPECT_EQ(run.window->minimumSize(), QSize(680, 530));
        EXPECT_TRUE(run.window->testAttribute(Qt::WA_DeleteOnClose));
        // Building the window does not show it; that is left to the caller.
        EXPECT_FALSE(run.window->isVisible());
        EXPECT_EQ(run.window->parentWidget(), nullptr);
        auto* menuBar = qobject_cast<QMenuBar*>(run.atRow(0));
        ASSERT_TRUE(menuBar);
        ASSERT_EQ(menuBar->actions().size(), 1);
        EXPECT_EQ(menuBar->actions()[0]->text(), "&File");
        QMenu* file = menuBar->actions()[0]->menu();
        ASSERT_TRUE(file);
        ASSERT_EQ(file->actions().size(), 1);
        EXPECT_EQ(file->actions()[0]->text(), "save picture");
    }
}

TEST(GnuplotWindow, ThePictureIsShownWhenItCanBeLoadedWhateverGnuplotReturned)
{
    // Whether the picture can be loaded decides, not the status: with status 1 and a drawn file it
    // is shown. Status -1 is the exception. There the double does draw, yet the picture is not
    // shown and the message is about gnuplot, not about loading.
    const struct {
        const char* what;
        int status;
        bool draws;
        bool shown;
        const char* message;
    } cases[] = {
        {"drawn", 0, true, true, nullptr},
        {"drawn with a failure status", 1, true, true, nullptr},
        {"not drawn", 0, false, false, "Error during loading the picture.\n"},
        {"gnuplot not found by the shell", 127, false, false, "Error during loading the picture.\n"},
        {"no command processor", -1, true, false, "No gnuplot available. Please install gnuplot.\n"},
    };
    for (const auto& c : cases) {
        WindowRun run(c.status, c.draws);
        EXPECT_EQ(run.gnuplot->scripts, std::vector<std::string>{"RPlot.plt"}) << c.what;
        // The output is compared as a whole, so an additional line printed by the constructor
        // would fail here too.
        const std::string expected = "command to execute is: gnuplot RPlot.plt\nThe value returned was: " +
                                     std::to_string(c.status) + "\n" + (c.message ? c.message : "");
        EXPECT_EQ(run.console, expected) << c.what;
        EXPECT_EQ(run.window->hasPicture(), c.shown) << c.what;
        QLabel* label = run.label();
        ASSERT_TRUE(label) << c.what;
        if (c.shown) {
            EXPECT_EQ(run.atRow(1), label) << c.what;
            ASSERT_FALSE(label->pixmap(Qt::ReturnByValue).isNull()) << c.what;
            // The pixmap keeps the drawn size; the label is larger, at least 640 by 480, and
            // scales its contents to fit.
            EXPECT_EQ(label->pixmap(Qt::ReturnByValue).size(), QSize(320, 240)) << c.what;
            EXPECT_EQ(label->minimumSize(), QSize(640, 480)) << c.what;
            EXPECT_TRUE(label->hasScaledContents());
        } else {
            EXPECT_EQ(run.atRow(1), nullptr) << c.what;
            // Left out of the layout, it must not lie over the menu bar either.
            EXPECT_TRUE(label->isHidden()) << c.what;
        }
    }
}

TEST(GnuplotWindow, APictureLeftByAnEarlierRunIsNotShownAsThisRunsPicture)
{
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    QImage old(50, 50, QImage::Format_RGB32);
    old.fill(Qt::blue);
    // This old file is a valid picture and would load, so a successful load alone does not show
    // that it belongs to this run.
    ASSERT_TRUE(old.save("RPlot.png"));
    // The plain recording double draws nothing, so no new RPlot.png is written during the run.
    RecordingGnuplot failing(1);
    ScopedGnuplotRunner scope(&failing);
    Console out;
    auto* window = new GnuplotWidget("RPlot.plt", "RPlot.png", "RPlot", nullptr);
    EXPECT_FALSE(window->hasPicture());
    EXPECT_NE(out.text().find("Error during loading the picture."), std::string::npos);
    delete window;
}

TEST(GnuplotWindow, ClosingDeletesTheWindow)
{
    WindowRun run(0, true);
    run.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.window.data()));
    run.window->close();
    // close() alone only posts the deletion; the pointer becomes null once that event is sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.window.isNull());
}

// The proposal is a name the save can take as it stands: with the picture's extension, from which
// the format comes.
TEST(GnuplotWindow, TheSaveDialogProposesTheDataSetsFolderAndThePicturesName)
{
    const QString home = QDir::homePath();
    const struct {
        QString dataSet;
        std::string picture;
        QString proposal;
    } cases[] = {
        {"C:/data/series.mrc", "RPlot.png", "C:/data/RPlot.png"},
        {"/data/run 1/series.mrc", "3radius.png", "/data/run 1/3radius.png"},
        {"C:\\data\\series.mrc", "RPlot.png", "C:\\data\\RPlot.png"},
        {"/data/series.mrc", "2.5radius.png", "/data/2.5radius.png"},
        {"/data/series.mrc", "Slice_0.png", "/data/Slice_0.png"},
        {"", "RPlot.png", home + "/filenameRPlot.png"},
        {"series.mrc", "RPlot.png", home + "/filenameRPlot.png"},
        {"/data/series.mrc", "RPlot", "/data/RPlot.png"},
        {"", "RPlot", home + "/filenameRPlot.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GnuplotWidget::proposedSaveName(c.dataSet, c.picture), c.proposal) << c.dataSet.toStdString();
}

TEST(GnuplotWindow, SavePictureWritesTheChosenFormatOrLogsTheFailure)
{
    WindowRun run(0, true);
    // The current data set gives the dialog its folder.
    TyxMRCData* data = TyxMRCData::Create3D(2, 2, 2);
    // The volume's values play no part here; they are zeroed so that the data set holds defined
    // data.
    std::memset(data->GetChunkPointer(0), 0, sizeof(short) * data->GetChunkSize());
    data->header = mrcH{};
    data->header.type = mrcH::TILT_SERIES;
    // Only the folder of this path matters for the dialog; the test writes no s.mrc. The handle is
    // needed at the end to release the volume, which would otherwise stay in the shared handler
    // for later tests.
    const int handle = MRCDataHandler::getInstance()->AddVolume(data, QString::fromStdString(run.folder.file("s.mrc")));
    ASSERT_GE(handle, 0);

    // An empty answer stands for a cancelled dialog: nothing is written and nothing logged. The
    // written name differs from the answer where a suffix is added: "k3." with the bitmap filter
    // becomes k3.bmp without a second dot, and an unknown suffix is kept and followed by .png.
    const struct {
        const char* answer;
        const char* chosenFilter;  // empty: the first
        const char* written;       // the name the picture is saved under
        bool saved;
        const char* format;
    } cases[] = {
        {"saved.png", "", "saved.png", true, "PNG"},
        {"saved.jpg", "", "saved.jpg", true, "JPEG"},
        {"saved.bmp", "", "saved.bmp", true, "BMP"},
        {"", "", "", false, nullptr},
        // A name without a suffix of the filters takes the chosen filter's.
        {"k1", "", "k1.png", true, "PNG"},
        {"k2", "Joint Photographic Experts Group (*.jpg)", "k2.jpg", true, "JPEG"},
        {"k3.", "Windows Bitmap (*.bmp)", "k3.bmp", true, "BMP"},
        {"saved.nosuchformat", "", "saved.nosuchformat.png", true, "PNG"},
        {"no/such/folder/saved.png", "", "no/such/folder/saved.png", false, nullptr},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that the entries counted below belong to this save
        // alone.
        LogRecorder log;
        // An empty answer must stay empty and not be joined to the folder, or the cancelled dialog
        // would return a path.
        const std::string answer = *c.answer ? run.folder.file(c.answer) : "";
        const std::string target = *c.written ? run.folder.file(c.written) : "";
        {
            ScriptedPrompts prompts;
            prompts.expectSaveFile("Save image", QString::fromStdString(answer), QString::fromLatin1(c.chosenFilter));
            run.window->savePicture();
            ASSERT_EQ(prompts.records().size(), 1u);
            // The dialog opens with the data set's folder and the picture's name joined, as
            // proposedSaveName builds them.
            EXPECT_EQ(prompts.records()[0].folder, QString::fromStdString(run.folder.file("RPlot.png")));
            EXPECT_EQ(prompts.records()[0].filter, "Portable Network Graphics (*.png);;Joint Photographic Experts "
                                                   "Group (*.jpg);;Windows Bitmap (*.bmp)");
        }
        if (c.saved) {
            QImage image;
            ASSERT_TRUE(image.load(QString::fromStdString(target), c.format)) << c.answer;
            EXPECT_EQ(image.size(), QSize(320, 240));
            EXPECT_TRUE(log.entries.empty()) << c.answer;
            // Where a suffix was added, the file must exist under the full name only.
            if (answer != target) {
                EXPECT_FALSE(std::filesystem::exists(answer)) << "saved without the suffix: " << c.answer;
            }
        } else if (*c.answer) {
            EXPECT_TRUE(log.contains("File could not be saved.", KRV::Error)) << c.answer;
            // A failed save is logged exactly once.
            EXPECT_EQ(log.entries.size(), 1u) << c.answer;
        } else {
            EXPECT_TRUE(log.entries.empty());
        }
    }
    // Takes the volume out of the handler that all tests of the process share.
    MRCDataHandler::getInstance()->releaseVolume(unsigned(handle));
}

TEST(GnuplotWindow, ASaveOnAFullDiskIsReportedAndKeepsThePreviousPicture)
{
    WindowRun run(0, true);
    ASSERT_TRUE(run.window->hasPicture());
    // A folder apart from the window's own, so that the list of its files at the end shows only
    // what the saves left there.
    ScratchDir target;
    // The saving child tells its result by whether the failure reached the log as an Error.
    FullDisk::expectPreviousFileKept("a gnuplot picture", target, "saved.png", [&] {
        LogRecorder log;
        ScriptedPrompts prompts;
        prompts.expectSaveFile("Save image", QString::fromStdString(target.file("saved.png")));
        run.window->savePicture();
        // True stands for a save that reported no failure.
        return !log.contains("File could not be saved.", KRV::Error);
    });
    // With room on the disk the same save replaces the previous file with the whole picture.
    LogRecorder log;
    ScriptedPrompts prompts;
    prompts.expectSaveFile("Save image", QString::fromStdString(target.file("saved.png")));
    run.window->savePicture();
    // The text of the first entry is added to the message only if there is one, since entries may
    // be empty.
    EXPECT_EQ(log.count(KRV::Error), 0) << (log.entries.empty() ? std::string() : log.entries[0].text);
    EXPECT_EQ(QImage(QString::fromStdString(target.file("saved.png"))).size(), QSize(320, 240));
    // The saved picture is the only file in the folder, so no partial or temporary file may remain
    // beside it.
    EXPECT_EQ(FullDisk::filesIn(target.path()), std::vector<std::string>{"saved.png"});
}

TEST(GnuplotWindow, SavingWithoutAPictureIsReportedAsAFailedSave)
{
    // Status -1 without drawing leaves the window with no picture, yet the save dialog still opens
    // and takes a name. The failure must then show in the log, and no empty x.png may be created.
    WindowRun run(-1, false);
    ASSERT_FALSE(run.window->hasPicture());
    LogRecorder log;
    ScriptedPrompts prompts;
    prompts.expectSaveFile("Save image", QString::fromStdString(run.folder.file("x.png")));
    run.window->savePicture();
    EXPECT_TRUE(log.contains("File could not be saved.", KRV::Error));
    EXPECT_FALSE(std::filesystem::exists(run.folder.file("x.png")));
}

TEST(GnuplotWindow, TheVersionTextIsFixed)
{
    EXPECT_EQ(GnuplotWidget::getGnuplotVersion(), "unkown");
}

TEST(GnuplotWindow, ThePictureFillsTheWindowBelowTheMenu)
{
    WindowRun run(0, true);
    // Larger than the minimum of 680 by 530, so the layout has extra space to hand out, which
    // should go to the picture.
    run.window->resize(700, 560);
    run.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.window.data()));
    // The menu's entry is on the bar itself, not behind its extension arrow.
    auto* menuBar = qobject_cast<QMenuBar*>(run.atRow(0));
    ASSERT_TRUE(menuBar);
    const QRect entry = menuBar->actionGeometry(menuBar->actions().at(0));
    EXPECT_FALSE(entry.isEmpty());
    EXPECT_TRUE(menuBar->rect().contains(entry)) << entry.y() << " " << entry.height() << " " << menuBar->height();
    EXPECT_GE(menuBar->height(), 20);
    const QImage shot = run.window->grab().toImage();
    Screenshot::save(shot, "GnuplotWidget");
    // The drawn colour in the middle of the picture area, the menu bar above it.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(200, 30, 40));
    // Three pixels above the bottom edge the picture's colour is still there, so it reaches down
    // to the window's lower border. At y = 5, inside a menu bar at least 20 pixels high, it must
    // not appear.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 3), QColor(200, 30, 40));
    EXPECT_NE(shot.pixelColor(shot.width() / 2, 5), QColor(200, 30, 40));
}

TEST(GnuplotWindow, RealGnuplotDrawsTheScriptsPicture)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir folder;
    ScopedWorkingDirectory cwd(folder.path());
    {
        // The inner block closes the script, and so flushes it to disk, before gnuplot reads it.
        std::ofstream script("RPlot.plt");
        script << "set output \"RPlot.png\"\nset terminal png\nplot sin(x)\n";
    }
    Console out;
    // No double is installed here, so the constructor runs the installed gnuplot on the script.
    auto* window = new GnuplotWidget("RPlot.plt", "RPlot.png", " ", nullptr);
    EXPECT_TRUE(window->hasPicture());
    EXPECT_NE(out.text().find("The value returned was: 0\n"), std::string::npos);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
