// Opening MRC files in the main window: the information windows in the data inspector, the action
// state, the progress dialog, the volume pixel-size question, and files that cannot be opened.
#include <QDir>
#include <QMessageBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QToolBar>
#include <QToolButton>
#include <QCoreApplication>
#include <QColor>
#include <QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "gui_support/Screenshot.h"
#include "support/MrcBytes.h"
#include "MainWindowFixture.h"
#include "shell/AppInterface.h"
#include "shell/DataInspectorWindow.h"
#include "shell/KRVLogWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"

namespace {

// Titles come in creation order, so an expected list follows the order in which the files were
// opened, whichever window is active or on top.
std::vector<QString> titles(QMdiArea* area)
{
    std::vector<QString> out;
    for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::CreationOrder))
        out.push_back(frame->windowTitle());
    return out;
}

// The positions are relative to the workspace's viewport and in the same order as titles(), so
// index i of both lists is the same window.
std::vector<int> tops(QMdiArea* area)
{
    std::vector<int> out;
    for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::CreationOrder))
        out.push_back(frame->y());
    return out;
}

// Adds short access to the inspector and the log, and writers for small MRC files. Handles count
// up from base: the first data set a test opens has the handle base, the next base + 1, which is
// what the expected titles and registry lookups rely on.
class OpenDataSet : public MainWindowWithData {
protected:
    QMdiArea* inspector() { return window->dataInspector()->workspace; }
    QString logText() { return window->logView()->toPlainText(); }

    // Five images of width x 4 pixels. At the default width an image takes 16 * 4 * 2 = 128 bytes,
    // the unit the tests on shortened files cut off.
    std::string tiltSeries(const std::string& name, float pixelSize = 0.02f, int width = 16)
    {
        auto series = makeTiltSeriesFile(width, 4, 5, pixelSize);
        return writeDataSet(*series, data.file(name));
    }
    // A volume whose header gives the pixel size: a cell length of width times it.
    std::string volume(const std::string& name, float pixelSize, int width = 16)
    {
        // The reader gets the pixel size back as cell length / width. The product must be exact
        // for the tests around 1.0: with width 16, a power of two, even the float next to 1.0
        // survives the multiplication and the division unchanged.
        auto volume = makeVolumeFile(width, 4, 4, pixelSize * float(width));
        return writeDataSet(*volume, data.file(name));
    }
};

}  // namespace

TEST_F(OpenDataSet, TiltSeriesThroughTheDialogGetsItsWindowAtTheTop)
{
    const std::string file = tiltSeries("series.mrc");
    // The answer is scripted before the action is triggered, because trigger() returns only after
    // the dialog has been answered and the file has been opened.
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    findAction(*window, "&Open MRC file")->trigger();

    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].folder, QDir::homePath()) << "no data set yet: the home folder";
    EXPECT_EQ(prompts.records()[0].filter, "MRC tilt series OR volume (*.mrc)");
    const int handle = base;
    EXPECT_EQ(registry->getCurrentHandle(), handle);
    // A title is the handle, a colon and the file name without its extension.
    EXPECT_EQ(titles(inspector()), std::vector<QString>{QString::number(handle) + ":series"});
    EXPECT_EQ(tops(inspector()), std::vector<int>{0});
    EXPECT_TRUE(inspector()->subWindowList().front()->isVisible());
    // 2 is the state with a tilt series as the current data set; with a volume it is 3.
    EXPECT_EQ(actionState(*window), 2);
    EXPECT_FALSE(window->progress()->isVisible());
    EXPECT_FALSE(registry->isUnsaved(unsigned(handle))) << "the data set equals its file";
    // The header's pixel size is the first image's.
    EXPECT_FLOAT_EQ(registry->getVolumeByHandle(handle)->header.m_pixelsize, 0.02f);
    EXPECT_TRUE(logText().contains("###### MRC file TYPE: 1"));
}

TEST_F(OpenDataSet, LaterDialogsStartInTheCurrentDataSetsFolder)
{
    const std::string first = tiltSeries("first.mrc");
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(first)), 1);
    // An empty path stands for a cancelled dialog. It is enough here, since the folder the dialog
    // starts in is recorded whatever the answer is.
    prompts.expectOpenFile("Open MRC file", "");
    window->OpenMRCFile();
    ASSERT_EQ(prompts.records().size(), 1u);
    EXPECT_EQ(prompts.records()[0].folder, QString::fromStdString(data.path()));
    EXPECT_NE(prompts.records()[0].folder, QDir::currentPath()) << "never the run's output folder";
}

TEST_F(OpenDataSet, WindowsStackFromTheTopAndRepackAfterOneCloses)
{
    for (const char* name : {"a.mrc", "b.mrc", "c.mrc"})
        ASSERT_EQ(window->loadMRCFile(QString::fromStdString(tiltSeries(name))), 1);
    // A window takes 180 pixels of the column, so the third one starts at 2 * 180 = 360.
    EXPECT_EQ(tops(inspector()), (std::vector<int>{0, 180, 360}));
    // Builds an expected title from the distance to base: name(2, "c") is the handle base + 2
    // followed by ":c".
    const auto name = [&](int offset, const char* file) { return QString::number(base + offset) + ":" + file; };

    // Closed by its frame's close button.
    ASSERT_TRUE(inspector()->subWindowList(QMdiArea::CreationOrder).at(1)->close());
    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(base + 1), nullptr);
    EXPECT_EQ(tops(inspector()), (std::vector<int>{0, 180})) << "the column closes up at once";

    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(tiltSeries("d.mrc"))), 1);
    // The handle of the closed window is not given out again: d becomes base + 3 although base + 1
    // is free.
    EXPECT_EQ(titles(inspector()), (std::vector<QString>{name(0, "a"), name(2, "c"), name(3, "d")}));
    EXPECT_EQ(tops(inspector()), (std::vector<int>{0, 180, 360}));

    // Closed by the window itself (its close button): the frame goes with it.
    window->windowHub()->getInfoWidgetReference(unsigned(base + 2))->hide();
    deleteClosedWindows();
    EXPECT_EQ(registry->getVolumeByHandle(base + 2), nullptr);
    EXPECT_EQ(titles(inspector()), (std::vector<QString>{name(0, "a"), name(3, "d")}));
    // A third window after the second way of closing shows that no gap was left: a and d hold 0
    // and 180, and e follows at 360.
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(tiltSeries("e.mrc"))), 1);
    EXPECT_EQ(tops(inspector()), (std::vector<int>{0, 180, 360}));
}

TEST_F(OpenDataSet, CancelledDialogOnlyLogs)
{
    prompts.expectOpenFile("Open MRC file", "");
    // Taken before the dialog, so that the comparison at the end shows that cancelling registers
    // nothing.
    const int places = registry->getNumberOfPlaces();
    window->OpenMRCFile();
    EXPECT_EQ(prompts.records().size(), 1u) << "no other prompt";
    // Splitting the text can leave empty strings at its end. They are dropped so that back() is
    // the last message; one that ends in a blank is not empty and keeps it. The isEmpty() test in
    // the loop keeps back() from being called on an empty list.
    QStringList lines = logText().split('\n');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), "Loading MRC file canceled. ") << "the last message, with its trailing blank";
    EXPECT_FALSE(logText().contains("ERROR"));
    EXPECT_EQ(registry->getNumberOfPlaces(), places);
    EXPECT_FALSE(window->progress()->isVisible());
}

TEST_F(OpenDataSet, OnlyAVolumeOfPixelSizeExactlyOneIsAskedAbout)
{
    struct Case {
        const char* name;
        bool isVolume;
        float pixelSize;
        bool asks;
    };
    // The two neighbours of 1.0 are the closest floats above and below it, so a comparison with
    // even the smallest tolerance would ask about them and fail here. The tilt series has exactly
    // 1.0 and shows that the value alone does not raise the question.
    const Case cases[] = {
        {"volume 1.0", true, 1.0f, true},
        {"volume just above 1.0", true, std::nextafter(1.0f, 2.0f), false},
        {"volume just below 1.0", true, std::nextafter(1.0f, 0.0f), false},
        {"tilt series 1.0", false, 1.0f, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.isVolume ? volume("v" + std::to_string(n++) + ".mrc", c.pixelSize)
                                            : tiltSeries("t" + std::to_string(n++) + ".mrc", c.pixelSize);
        // The records add up over the cases, so each case looks at the increase and not at the
        // total.
        const size_t before = prompts.records().size();
        if (c.asks)
            prompts.expectMessage(QMessageBox::Warning, "Attention", QMessageBox::No);
        ASSERT_EQ(window->loadMRCFile(QString::fromStdString(file)), 1);
        EXPECT_EQ(prompts.records().size() - before, c.asks ? 1u : 0u);
        EXPECT_EQ(actionState(*window), c.isVolume ? 3 : 2);
    }
    // The first case is the one that asks, so the first record is its question.
    const ScriptedPrompts::Record& question = prompts.records().front();
    EXPECT_EQ(question.text, "The pixel / voxel size found in the header is not correct!\n Do you want to LOAD it "
                             "from an other file?");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(question.defaultButton, QMessageBox::Yes);
}

TEST_F(OpenDataSet, VolumePixelSizeFromAReferenceFile)
{
    // What the reference dialog hands back: an empty path, a readable tilt series, a text file
    // named .mrc, or a tilt series whose width was overwritten with 0. Where the answer is No or
    // Cancel no dialog is scripted and the value has no effect.
    enum Reference { Cancelled, Written, NoMRCFile, WidthZero };
    // A successful reference gives the volume 0.5 times the ratio of the widths, if that ratio is
    // whole in one direction. 2048 / 512 = 4 gives 0.5 * 4 = 2.0, and 512 against 2048 gives 0.5 /
    // 4 = 0.125. 1000 and 768 do not divide, so 0.5 is taken as it is. Where the reference fails,
    // the volume keeps 1.0.
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        int volumeWidth;
        Reference reference;
        int referenceWidth;
        float pixelSize;  // the volume's afterwards
    };
    // The reference's first image has the pixel size 0.5.
    const Case cases[] = {
        {"No keeps 1.0", QMessageBox::No, 16, Cancelled, 0, 1.0f},
        {"Cancel keeps 1.0", QMessageBox::Cancel, 16, Cancelled, 0, 1.0f},
        {"reference binned less: x 4", QMessageBox::Yes, 512, Written, 2048, 2.0f},
        {"reference binned more: / 4", QMessageBox::Yes, 2048, Written, 512, 0.125f},
        {"no whole factor: x 1", QMessageBox::Yes, 768, Written, 1000, 0.5f},
        {"cancelled reference dialog", QMessageBox::Yes, 16, Cancelled, 0, 1.0f},
        {"unreadable reference", QMessageBox::Yes, 16, NoMRCFile, 0, 1.0f},
        {"reference of width 0", QMessageBox::Yes, 16, WidthZero, 16, 1.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::to_string(n++);
        // Written with the pixel size 1.0 in each case, since another value would not raise the
        // question. The number in the name keeps the files of the cases apart.
        const std::string file = volume("volume" + name + ".mrc", 1.0f, c.volumeWidth);
        prompts.expectMessage(QMessageBox::Warning, "Attention", c.answer);
        // Yes is the one answer that leads on to the reference dialog; after No and Cancel nothing
        // more is scripted.
        if (c.answer == QMessageBox::Yes) {
            // Stays empty for Cancelled, which the scripted dialog then returns as its path.
            std::string reference;
            if (c.reference == Written || c.reference == WidthZero) {
                auto series = makeTiltSeriesFile(c.referenceWidth, 2, 2, 0.5f);
                reference = writeDataSet(*series, data.file("reference" + name + ".mrc"));
            }
            // The file is opened for reading and writing together, which keeps its content: the
            // first four bytes change and the rest of the header stays valid. Opened for writing
            // alone, it would be emptied.
            if (c.reference == WidthZero) {
                // nx is the first word of the header.
                std::fstream bytes(reference, std::ios::in | std::ios::out | std::ios::binary);
                const char zero[4] = {0, 0, 0, 0};
                bytes.write(zero, 4);
            }
            if (c.reference == NoMRCFile)
                reference = data.write("notes" + name + ".mrc", "no header here\n");
            prompts.expectOpenFile("Open Reference MRC file", QString::fromStdString(reference));
            // The reader's own error goes to the log: the failure has one box.
            if (c.reference != Written)
                prompts.expectMessage(QMessageBox::Critical, "Load pixel size");
        }
        ASSERT_EQ(window->loadMRCFile(QString::fromStdString(file)), 1) << "the volume is loaded whatever the answer";
        const int handle = registry->getCurrentHandle();
        EXPECT_FLOAT_EQ(registry->getVolumeByHandle(handle)->header.m_pixelsize, c.pixelSize);
        // The registry's answer is checked beside the header's field, so a size that reached just
        // one of them is noticed.
        EXPECT_FLOAT_EQ(registry->getPixelSize(handle), c.pixelSize);
        // No scripted step may be left over. This proves that the reference dialog, and the
        // failure box where one is expected, really appeared.
        EXPECT_EQ(prompts.pendingSteps(), 0u);
    }
    // The loop checks nothing if no record has the title, so the flag makes sure that at least one
    // failure box was compared.
    bool failureShown = false;
    for (const ScriptedPrompts::Record& record : prompts.records()) {
        if (record.title != "Load pixel size")
            continue;
        failureShown = true;
        EXPECT_EQ(record.text, "Load pixel size from an other file was not successful!!!\n");
        EXPECT_EQ(record.buttons, QMessageBox::Ok);
    }
    EXPECT_TRUE(failureShown);
}

namespace {

// The share of sampled workspace pixels that equal the picture tiled from the workspace's corner.
double shareLikePicture(const QImage& workspace, const QString& pictureFile)
{
    // Both images are brought to the same format, so that pixel() gives comparable values. A
    // picture that could not be read gives the share 0.0, which fails the check for more than 0.99
    // and avoids a remainder by a width of 0 below.
    const QImage picture = QImage(pictureFile).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return 0.0;
    int same = 0, sampled = 0;
    // Every fifth pixel in both directions is compared, one in 25. The remainder repeats the
    // picture: with a width of 1280, column 1300 of the workspace is compared with column 20.
    for (int y = 0; y < workspace.height(); y += 5) {
        for (int x = 0; x < workspace.width(); x += 5) {
            ++sampled;
            same += workspace.pixel(x, y) == picture.pixel(x % picture.width(), y % picture.height()) ? 1 : 0;
        }
    }
    return sampled ? double(same) / sampled : 0.0;
}

// The number of clearly coloured pixels of a picture (saturation above a grey's).
int colouredPixels(const QImage& image)
{
    // The saturation runs from 0 for a grey to 255, and the limit of 80 leaves out faint tints.
    // The colour (200, 150, 150) has about 64 and is not counted, (200, 100, 100) has about 127
    // and is.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)).hsvSaturation() > 80 ? 1 : 0;
    return n;
}


// Rendered as the user sees it: a suite of the rendering tests.
class GuiOpenDataSet : public OpenDataSet {};

}  // namespace

TEST_F(GuiOpenDataSet, ScreenshotShowsTheWorkspacePictureAndTheToolBarFollowsTheState)
{
    // As the program shows it on a screen of 1280 x 1024.
    window->resize(1280 - 150, 1024 - 150);
    // Half of the 150 pixels left free each way, which puts the window of 1130 x 874 in the middle
    // of that screen.
    window->move(75, 75);
    // The screen size decides which background picture is taken. The checks below expect the one
    // of 1280 x 945 and rule out the two smaller ones.
    window->setWorkspaceBackground(1280, 1024);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAction* centering = findAction(*window, "&Pattern centering");
    // The action may sit on any of the tool bars. widgetForAction() gives null for a bar that does
    // not hold it, so the search goes through them all.
    QToolButton* button = nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (QWidget* w = bar->widgetForAction(centering))
            button = qobject_cast<QToolButton*>(w);
    ASSERT_NE(button, nullptr);
    const QString pictures = QCoreApplication::applicationDirPath() + "/img/";

    // Run once without a data set and once with a tilt series. A failed ASSERT in here leaves the
    // lambda, not the test, and the trace says which of the two runs it was.
    const auto check = [&](const char* when, bool coloured) {
        SCOPED_TRACE(when);
        // Delivers pending layout and paint events first, so that the grabbed picture shows the
        // state after the last step.
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Screenshot::save(shot, QStringLiteral("main-window-") + when);
        QWidget* viewport = window->centralWorkspace()->viewport();
        // The viewport's place is mapped to window coordinates, because workspace and button are
        // both cut from the one picture of the whole window. Using them as pixel positions needs a
        // device pixel ratio of 1.
        const QRect area(viewport->mapTo(window.get(), QPoint(0, 0)), viewport->size());
        // After the file is opened the Properties Area shows its details beside the data inspector.
        ASSERT_GT(area.width(), 450);
        // With more than 450 x 400 pixels the comparison has over 7000 samples, so the shares
        // below mean something.
        ASSERT_GT(area.height(), 400);
        const QImage workspace = shot.copy(area);
        EXPECT_GT(shareLikePicture(workspace, pictures + "back_1280x945.png"), 0.99);
        EXPECT_LT(shareLikePicture(workspace, pictures + "back_1024x756.png"), 0.5);
        EXPECT_LT(shareLikePicture(workspace, pictures + "back_800x591.png"), 0.5);
        const QImage icon = shot.copy(QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size()));
        if (coloured)
            EXPECT_GT(colouredPixels(icon), 40);
        else
            EXPECT_EQ(colouredPixels(icon), 0);
    };
    // Centering needs a data set: before one is open its icon is drawn in greys, with not one
    // coloured pixel, and after the tilt series is loaded it shows its colours.
    check("before", false);
    auto series = makeTiltSeriesFile(16, 4, 5, 0.02f);
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeDataSet(*series, data.file("s.mrc")))), 1);
    check("after", true);
}

TEST_F(OpenDataSet, FilesThatCannotBeOpenedLeaveNoWindowAndTheStateAsItWas)
{
    // A tilt series first, so that "the state as it was" is 2, not the start state.
    auto series = makeTiltSeriesFile(16, 4, 5, 0.02f);
    // This data set stays open throughout: one window, the handle base and the state 2 are what
    // each failed opening below must leave untouched.
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeDataSet(*series, data.file("good.mrc")))), 1);
    std::filesystem::create_directory(data.file("folder.mrc"));
    // The stream is a temporary and closes at the end of the statement, so the text is on the disk
    // before the file is opened.
    std::ofstream(data.file("notes.mrc")) << "a text file, shorter than any MRC header\n";
    auto empty = makeTiltSeriesFile(16, 4, 5, 0.02f);
    const std::string noSlices = writeDataSet(*empty, data.file("noslices.mrc"));
    {
        // nz is the third word of the header.
        std::fstream bytes(noSlices, std::ios::in | std::ios::out | std::ios::binary);
        // Two words of four bytes, nx and ny, come before nz. The stream closes with the block, so
        // the zero is written before the reader sees the file.
        bytes.seekp(8);
        const char zero[4] = {0, 0, 0, 0};
        bytes.write(zero, 4);
    }

    // Two of five images left: less than half of the voxels the header announces.
    auto longer = makeTiltSeriesFile(16, 4, 5, 0.02f);
    const std::string cutShort = writeDataSet(*longer, data.file("cut.mrc"));
    // Removes three images of 128 bytes, 384 of 640 bytes of voxels. The remaining 256 are 40
    // percent, below the half at which the reader gives up.
    std::filesystem::resize_file(cutShort, std::filesystem::file_size(cutShort) - 3 * 16 * 4 * 2);

    // A text longer than a header: its bytes read as sizes describe no data set.
    std::string longText;
    // 2000 characters are more than the 1024 bytes of an MRC header, so this file passes the
    // length check that stops notes.mrc and fails on its sizes instead.
    while (longText.size() < 2000)
        longText += "a text file that a user named .mrc by mistake\n";
    const std::string textAsMrc = data.write("long.mrc", longText);

    struct Case {
        const char* name;
        std::string file;
        const char* reason;  // the reader's, named in the one box
    };
    // The cases fail at successive steps of the reading: opening the file, the length of the
    // header, the sizes in it, and the amount of voxels that follow. A folder fails like a missing
    // file.
    const Case cases[] = {
        {"missing file", data.file("missing.mrc"), "Error while opening file"},
        {"folder", data.file("folder.mrc"), "Error while opening file"},
        {"text file", data.file("notes.mrc"), "too short for an MRC header"},
        {"text file longer than a header", textAsMrc, "which describe no data set."},
        {"no slices", noSlices, "which describe no data set."},
        {"cut by more than half", cutShort, "less than half of the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int places = registry->getNumberOfPlaces();
        const size_t before = prompts.records().size();
        prompts.expectOpenFile("Open MRC file", QString::fromStdString(c.file));
        prompts.expectMessage(QMessageBox::Critical, "ERROR");
        window->OpenMRCFile();
        // Asserted before back() is used, so that the record examined below is this case's box and
        // not an earlier one.
        ASSERT_EQ(prompts.records().size() - before, 2u) << "the file dialog and one box";
        const ScriptedPrompts::Record& box = prompts.records().back();
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("The MRC file %1 could not be opened.\n\n")
                                            .arg(QString::fromStdString(c.file))))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromLatin1(c.reason))) << box.text.toStdString();
        EXPECT_EQ(box.parent, static_cast<QWidget*>(window.get()));
        EXPECT_EQ(registry->getNumberOfPlaces(), places) << "nothing registered";
        EXPECT_EQ(inspector()->subWindowList().size(), 1) << "no window";
        EXPECT_EQ(actionState(*window), 2);
        // The good series is still the current data set.
        EXPECT_EQ(registry->getCurrentHandle(), base);
        EXPECT_FALSE(window->progress()->isVisible());
    }
    // The follow-up lines are in the log, without boxes of their own. None blames the file's type,
    // which was never read: the reader gave the reason.
    const QString log = logText();
    EXPECT_TRUE(log.contains("Error while opening file !"));
    // The log holds the messages of all the cases by now, so a text that is absent here was not
    // written for any of them.
    EXPECT_FALSE(log.contains("Not a valid MRC type"));
    EXPECT_TRUE(log.contains("ERROR: Loading MRC file failed!! "));
    EXPECT_FALSE(log.contains("ERROR: Exception catched: ")) << "a damaged file is no lack of memory";
}

TEST_F(OpenDataSet, ShortFileLoadsZeroFilledAfterTheReadersError)
{
    auto series = makeTiltSeriesFile(16, 4, 5, 0.02f);
    const std::string file = writeDataSet(*series, data.file("short.mrc"));
    // 512 of 640 bytes of voxels remain, 80 percent. That is above the half below which a file is
    // refused, so this one is loaded.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 16 * 4 * 2);  // one image of five missing
    // Through the menu, as the user opens it: the reader's first Error (what it assumed) in one box,
    // the byte-count line in the log.
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    // The title tells the two outcomes apart: "Error" comes with a data set that is loaded all the
    // same, "ERROR" with a file that is refused.
    prompts.expectMessage(QMessageBox::Critical, "Error");
    findAction(*window, "&Open MRC file")->trigger();
    ASSERT_EQ(prompts.records().size(), 2u) << "the file dialog and one box";
    EXPECT_TRUE(prompts.records().back().text.contains("Assumed: the last slice is missing and read as zero."))
        << prompts.records().back().text.toStdString();
    EXPECT_TRUE(logText().contains("Byte count incorrekt!!!"));
    const TyxMRCData* loaded = registry->getVolumeByHandle(base);
    ASSERT_NE(loaded, nullptr);
    // Slices count from 0: number 4 is the missing one and reads as zero, number 3 is the last one
    // in the file and must be unchanged.
    EXPECT_EQ(loaded->GetChunkPointer(4)[0], 0);
    EXPECT_EQ(loaded->GetChunkPointer(3)[0], series->GetChunkPointer(3)[0]);
    EXPECT_FALSE(window->progress()->isVisible());
}

// A file whose extended-header length is too large by a whole slice reads like a series whose last
// slice is missing: the box names what was assumed and the counts, so the user can judge.
TEST_F(OpenDataSet, ASliceMissingOrTooLongAnExtendedHeaderIsNamedInTheBox)
{
    MrcFixture f;  // 4 x 3 x 2, slices of 24 bytes
    f.tilts = {-10.0f, 10.0f};
    f.pixelSizes = {0.02f, 0.02f};
    // The header announces 328 bytes of extended header, but the two records of 152 bytes that are
    // written take 304. The reader therefore starts the voxels at 1024 + 328 = 1352 instead of
    // 1328. Of the 48 bytes of voxels 24 are left after that point, one slice of two.
    f.next = 2 * 152 + 24;
    f.extendedBytes = 2 * 152;
    const std::string file = data.write("shifted.mrc", f.bytes());
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
    prompts.expectMessage(QMessageBox::Critical, "Error");
    findAction(*window, "&Open MRC file")->trigger();
    ASSERT_EQ(prompts.records().size(), 2u);
    const QString text = prompts.records().back().text;
    EXPECT_TRUE(text.contains("holds 24 bytes of voxels after its first 1352 (header and extended header of 328 "
                              "bytes): 1 of the 2 slices of 24 bytes"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Assumed: the last slice is missing and read as zero.")) << text.toStdString();
    // The box also gives the other explanation. If the announced length is what is wrong, the
    // slice read as the first is really the second.
    EXPECT_TRUE(text.contains("is too large by 24 bytes, every slice is read shifted by 1.")) << text.toStdString();
    EXPECT_NE(registry->getVolumeByHandle(base), nullptr) << "read as assumed";
}

// A tilt series from a microscope's software (FEI1 records, tilts -30 to 30) opens by the menu as a
// volume with the header's pixel size, and the log says why its tilts are gone; a big-endian file
// is refused in the box with its machine stamp named.
TEST_F(OpenDataSet, FilesOfOtherProgramsOpenAsVolumesOrAreRefusedWithTheirReason)
{
    const std::string fei = data.write("fei.mrc", PeerMrc::fei1Series({-30.0, -15.0, 0.0, 15.0, 30.0}));
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(fei));
    findAction(*window, "&Open MRC file")->trigger();
    ASSERT_EQ(prompts.records().size(), 1u) << "the file dialog only";
    const TyxMRCData* opened = registry->getVolumeByHandle(base);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->header.type, mrcH::MRCVOLUME);
    EXPECT_FLOAT_EQ(opened->header.m_pixelsize, 0.02f);
    // The 3840 bytes are five records of 768, one for each tilt.
    EXPECT_TRUE(logText().contains(QString::fromStdString(
        "WARNING: The extended header of 3840 bytes of " + fei +
        " is of the kind \"FEI1\" that other programs write: it is not read as tilt records, and the file is read as "
        "a volume with every tilt 0 and the pixel size xlen / nx of its header.")))
        << logText().toStdString();

    const std::string bigEndian = data.write("big.mrc", PeerMrc::bigEndianFile());
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(bigEndian));
    prompts.expectMessage(QMessageBox::Critical, "ERROR");
    findAction(*window, "&Open MRC file")->trigger();
    // The count runs on from the first file: its one dialog, then the dialog and the box of this
    // one.
    ASSERT_EQ(prompts.records().size(), 3u) << "the file dialog and one box";
    const QString text = prompts.records().back().text;
    EXPECT_TRUE(text.contains("is a big-endian MRC file (machine stamp 0x11 0x11 0x00 0x00); only little-endian MRC "
                              "files"))
        << text.toStdString();
    // The byte order is the reason for the refusal. Sizes read in the wrong order would mean
    // nothing, so the box must not speak of them.
    EXPECT_FALSE(text.contains("gives the sizes")) << text.toStdString();
}

// A mode-6 series with counts above 32767 opens divided by 2, and the user is told so in a box of
// its own; one within 32767 opens as it stands, without a box.
TEST_F(OpenDataSet, Mode6CountsAboveTheSignedRangeOpenDividedWithAWarningBox)
{
    // Writes two slices of 4 x 3 voxels, all 100 but for one voxel of the first slice, which takes
    // the given count.
    const auto modeSixSeries = [this](const std::string& name, std::uint16_t strongest) {
        MrcFixture f;
        f.mode = 6;
        f.tilts = {-10.0f, 10.0f};
        f.pixelSizes = {0.02f, 0.02f};
        f.next = 2 * 152;
        f.voxels.assign(24, 100);
        // The cast keeps the two bytes of the count: 60000 is held as -5536 here and read back as
        // 60000, because mode 6 declares the voxels unsigned.
        f.voxels[5] = std::int16_t(strongest);
        return data.write(name, f.bytes());
    };
    const std::string strong = modeSixSeries("strong.mrc", 60000);
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(strong));
    prompts.expectMessage(QMessageBox::Warning, "Attention");
    findAction(*window, "&Open MRC file")->trigger();
    ASSERT_EQ(prompts.records().size(), 2u) << "the file dialog and the one box";
    const ScriptedPrompts::Record& box = prompts.records().back();
    EXPECT_EQ(box.parent, static_cast<QWidget*>(window.get()));
    EXPECT_EQ(box.text.toStdString(),
              "The file " + strong +
                  " holds unsigned 16-bit counts (MRC mode 6) up to 60000, above 32767, the largest value a data set "
                  "holds. Every count is read divided by 2 (the smallest power of two that brings them within 32767), "
                  "so their proportions are kept: intensities measured on this data set are those of the file "
                  "divided by 2.");
    const TyxMRCData* opened = registry->getVolumeByHandle(base);
    ASSERT_NE(opened, nullptr);
    // 60000 / 2 = 30000 fits below 32767. The voxel beside it goes from 100 to 50, which shows
    // that the whole data set is divided and not just the count that was too large.
    EXPECT_EQ(opened->GetChunkPointer(0)[5], 30000);
    EXPECT_EQ(opened->GetChunkPointer(0)[4], 50);
    EXPECT_EQ(opened->header.amax, 30000.0f) << "the statistics of the values held";
    EXPECT_EQ(opened->header.amin, 50.0f);
    EXPECT_EQ(inspector()->subWindowList().size(), 1) << "the data set is open";

    // 32767 is the largest count that still fits, so a limit set one too low would divide this
    // file and show a box.
    const std::string within = modeSixSeries("within.mrc", 32767);
    const std::size_t before = prompts.records().size();
    prompts.expectOpenFile("Open MRC file", QString::fromStdString(within));
    findAction(*window, "&Open MRC file")->trigger();
    EXPECT_EQ(prompts.records().size() - before, 1u) << "the file dialog only";
    const TyxMRCData* unchanged = registry->getVolumeByHandle(base + 1);
    ASSERT_NE(unchanged, nullptr);
    EXPECT_EQ(unchanged->GetChunkPointer(0)[5], 32767);
    EXPECT_EQ(unchanged->GetChunkPointer(0)[4], 100);
}

// The information window of the data set that became current is where the user can see it, also
// when the column of windows is taller than the data inspector: after opening and after a result.
TEST_F(OpenDataSet, TheCurrentDataSetsWindowIsScrolledIntoView)
{
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Looks up the window of whichever data set is current at the time of the call, so the same
    // check serves after opening and after smoothing.
    const auto expectInView = [&](const char* what) {
        VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(registry->getCurrentHandle()));
        ASSERT_NE(info, nullptr) << what;
        auto* frame = qobject_cast<QMdiSubWindow*>(info->parentWidget());
        ASSERT_NE(frame, nullptr) << what;
        // The frame's geometry is given in the coordinates of this viewport, so scrolling shows in
        // it: a frame scrolled out at the top has a negative top.
        const QRect view = inspector()->viewport()->rect();
        const QRect place = frame->geometry();
        EXPECT_GE(place.top(), view.top()) << what;
        // A frame taller than the view cannot fit, so at most one view height of it must be
        // visible. With a view of 150 and a frame from 0 to 179, min(179, 149) = 149 is the last
        // visible row and passes.
        EXPECT_LE(std::min(place.bottom(), place.top() + view.height() - 1), view.bottom()) << what;
    };
    for (int i = 0; i < 6; ++i) {
        auto series = makeTiltSeriesFile(32, 32, 9, 0.02f);
        ASSERT_EQ(window->loadMRCFile(QString::fromStdString(
                      writeDataSet(*series, data.file("series" + std::to_string(i) + ".mrc")))),
                  1);
        // Lets pending layout and scroll events run before the positions are read.
        QCoreApplication::processEvents();
        expectInView("opened");
    }
    // Six windows need 1080 pixels. If the inspector were as tall as that, nothing would have to
    // scroll and the checks would pass without proving anything.
    ASSERT_GT(6 * 180, inspector()->viewport()->height()) << "the column must not fit for this test";
    triggerOffered(*window, "&Smooth");
    QCoreApplication::processEvents();
    expectInView("smoothed");
    // The result of smoothing a tilt series is a tilt series again, so the state stays 2.
    EXPECT_EQ(actionState(*window), 2);
}
