// The data-set information windows: what they show, the focus that makes their data set current, the
// close check with its save question, and the release of the data set when the window goes.
#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "WindowDoubles.h"
#include "gui_support/ScriptedPrompts.h"
#include "shell/VolumeInfoWidget.h"

namespace {
// The value label of a row of the information grid, found by the label text beside it.
QString rowValue(QWidget& window, const QString& label)
{
    // The first grid layout below the window is searched, and a failed lookup returns a bracketed
    // text instead of stopping, so the failing comparison prints what was absent.
    auto* grid = window.findChild<QGridLayout*>();
    if (!grid)
        return "<no grid>";
    // An empty grid cell gives a null item, hence the checks before its widget is used. The label
    // must match exactly, including the blank in "Volume :".
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* left = grid->itemAtPosition(row, 0);
        QLayoutItem* right = grid->itemAtPosition(row, 1);
        auto* labelWidget = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
        if (labelWidget && labelWidget->text() == label && right)
            return qobject_cast<QLabel*>(right->widget())->text();
    }
    return "<no row " + label + ">";
}
}  // namespace

TEST(InformationWindow, TiltRangeOfTheFirstAndLastSlice)
{
    struct Case {
        const char* what;
        int nz;
        float first;
        float last;  // the angle of slice min(nz, 300) - 1
        std::string shown;
    };
    // The expected texts follow floor(x + 0.5): -0.5 gives 0 and 0.5 gives 1, while -0.51 gives -1
    // and 0.49 gives 0. Rounding halves away from zero would turn the -0.5 into -1.
    const std::vector<Case> cases = {
        {"rounded, two blanks", 61, -60.4f, 59.5f, "-60  60"},
        {"a half rounds upward", 3, -0.5f, 0.5f, "0  1"},
        {"below a half", 2, -0.51f, 0.49f, "-1  0"},
        {"one slice", 1, 12.4f, 12.4f, "12  12"},
        {"400 slices: the last held angle", 400, -60.0f, 59.6f, "-60  60"},
        {"no slices", 0, 0.0f, 0.0f, ""},
        {"a negative slice count", -3, 0.0f, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mrcH header{};
        header.nz = c.nz;
        header.a_tilt[0] = c.first;
        // For a count of zero or less the index would be negative, so nothing is stored. With 400
        // slices the angle goes to index 299. With one slice this overwrites index 0, so first and
        // last must be equal in that case.
        if (c.nz > 0)
            header.a_tilt[std::min(c.nz, MRC_SLICE_LIMIT) - 1] = c.last;
        EXPECT_EQ(tiltRangeText(header), c.shown);
    }
    // Converting a NaN or a float beyond the range of int is undefined in C++, so such angles have
    // to appear as floating-point text. One of each kind is placed in a header of two slices.
    mrcH header{};
    header.nz = 2;
    header.a_tilt[1] = std::numeric_limits<float>::quiet_NaN();
    header.a_tilt[0] = 3e10f;
    EXPECT_EQ(tiltRangeText(header), "3e+10  nan") << "no integer conversion of what no int holds";
}

TEST(InformationWindow, TitleRowsLimitsAndColours)
{
    WindowsFixture f;
    TyxMRCData* series = makeDataSet(mrcH::TILT_SERIES, 64, 48, 61);
    // Only the two ends of the series are set, index 0 and index 60 for 61 slices, because the
    // range is read from the first and last slice and not from a search for the extremes.
    series->header.a_tilt[0] = -60.4f;
    series->header.a_tilt[60] = 59.5f;
    auto* tilted = f.open<VolumeInfoWidgetTilted>(series, "/a/b/run7.rec.mrc", false);
    // The newest handle is the last in the list, so it has to be read before another window is
    // opened.
    const int handle = f.registered.handles.back();
    // The title is the handle, a colon and the file name without folder and without its last
    // suffix only: "run7.rec.mrc" keeps its ".rec".
    EXPECT_EQ(tilted->windowTitle(), QString::number(handle) + ":run7.rec");
    EXPECT_EQ(rowValue(*tilted, "TYPE:"), "TILT_SERIES");
    // The name may wrap after its dots (zero-width marks) and reads as it stands.
    EXPECT_EQ(rowValue(*tilted, "File name:").remove(QChar(0x200B)), "run7.rec.mrc");
    EXPECT_EQ(rowValue(*tilted, "Image size:"), "64 x 48");
    EXPECT_EQ(rowValue(*tilted, "Image count:"), "61");
    EXPECT_EQ(rowValue(*tilted, "Tilt range:"), "-60  60");
    // Minimum and maximum share the width 275, which fixes it; only the height can vary, from 150
    // to 280.
    EXPECT_EQ(tilted->minimumSize(), QSize(275, 150));
    EXPECT_EQ(tilted->maximumSize(), QSize(275, 280));
    EXPECT_EQ(tilted->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tilted->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(tilted->palette().color(QPalette::Window), QColor(227, 227, 227));

    auto* volume = f.open<VolumeInfoWidget3d>(makeDataSet(mrcH::MRCVOLUME, 32, 24, 16), "/data/x.mrc", false);
    EXPECT_EQ(rowValue(*volume, "TYPE:"), "MRCVOLUME");
    EXPECT_EQ(rowValue(*volume, "Volume :"), "32 x 24 x 16");
    EXPECT_EQ(volume->palette().color(QPalette::Window), QColor(185, 185, 185));

    auto* unknown = f.open<VolumeInfoWidget3d>(makeDataSet(mrcH::UNKOWN, 8, 8, 8), "/data/odd.mrc", false);
    // The row shows the type in the spelling of the enum constant, so the text must stay in step
    // with it.
    EXPECT_EQ(rowValue(*unknown, "TYPE:"), "UNKOWN");
}

// The window is at most 275 pixels wide: the name the program gives a reconstruction of a shifted and
// turned series and the type, both in bold, are shown whole, the name wrapped after its separators,
// none of it beyond the window's edge. (The windows stand 180 pixels apart, so a name of more than
// two lines is cut at the bottom; the tool tip holds it whole.)
TEST(InformationWindow, LongFileNameAndTypeReadInFull)
{
    WindowsFixture f;
    const QString fileName = "crystal_sh_rot-23.5_rec.mrc";
    auto* window = f.open<VolumeInfoWidgetTilted>(makeDataSet(mrcH::TILT_SERIES, 16, 16, 3), "/d/" + fileName, false);
    // The labels get their final geometry only when the window is shown and laid out; measuring
    // earlier would compare provisional sizes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    // Counts the labels really measured. Without it the test would pass if neither text were
    // found.
    int checked = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // The marks are removed only for the comparison. The measurement below uses the label's
        // own text, because those marks are the places where the name may wrap.
        const QString text = QString(label->text()).remove(QChar(0x200B));
        if (text != fileName && text != "TILT_SERIES")
            continue;
        ++checked;
        SCOPED_TRACE(text.toStdString());
        // The label may sit inside nested widgets, so its corner is mapped to window coordinates
        // first. QRect::right() is the last column inside the rectangle: for a width of 275 the
        // largest allowed value is 274.
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        EXPECT_LE(inWindow.right(), window->width() - 1) << "cut off by the window's edge";
        // Every line of it inside the label: as wide as its longest unbreakable part, as high as its lines.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                               Qt::TextWordWrap, label->text());
        // The text was laid out at the label's width with ample height. Word wrap cannot split a
        // part without a break position, so such a part shows up as a needed width above the
        // label's, and too many lines as a needed height above it.
        EXPECT_LE(needed.width(), label->contentsRect().width());
        EXPECT_LE(needed.height(), label->contentsRect().height());
    }
    EXPECT_EQ(checked, 2);
}

TEST(InformationWindow, AClickMakesItsDataSetCurrentWithItsStateDetailsAndEditor)
{
    WindowsFixture f;
    auto* tilted = f.open<VolumeInfoWidgetTilted>(makeDataSet(mrcH::TILT_SERIES, 16, 16, 5), "/d/s.mrc", false);
    const int series = f.registered.handles.back();
    auto* volume = f.open<VolumeInfoWidget3d>(makeDataSet(mrcH::MRCVOLUME, 16, 16, 16), "/d/v.mrc", false);
    const int vol = f.registered.handles.back();
    // Qt delivers focus events only within the active window, and the clicks below work through
    // the focus they give.
    QApplication::setActiveWindow(&f.mainWindow);

    QTest::mouseClick(tilted, Qt::LeftButton);
    EXPECT_EQ(f.registry()->getCurrentHandle(), series);
    ASSERT_FALSE(f.mainWindow.actionStates.empty());
    EXPECT_EQ(f.mainWindow.actionStates.back(), 2);
    EXPECT_EQ(f.mainWindow.area->detailsHandle(), series);
    EXPECT_EQ(f.mainWindow.area->cellEditorHandle(), -1);
    // Widgets scheduled with deleteLater remain children until their deletion runs, so pending
    // deletions are carried out before the docks are counted.
    runDeferredDeletes();
    EXPECT_EQ(f.mainWindow.properties->findChildren<QDockWidget*>().size(), 1) << "details only";

    // The count is compared as a difference, so editors made before this click do not matter;
    // exactly one must be added.
    const int editorsBefore = f.analysis.editorsMade;
    QTest::mouseClick(volume, Qt::LeftButton);
    EXPECT_EQ(f.registry()->getCurrentHandle(), vol);
    EXPECT_EQ(f.mainWindow.actionStates.back(), 3);
    EXPECT_EQ(f.mainWindow.area->cellEditorHandle(), vol);
    EXPECT_EQ(f.mainWindow.area->detailsHandle(), vol);
    ASSERT_EQ(f.analysis.editorsMade, editorsBefore + 1);
    EXPECT_EQ(f.analysis.lastEditor->handle, unsigned(vol));
    runDeferredDeletes();
    auto docks = f.mainWindow.properties->findChildren<QDockWidget*>();
    ASSERT_EQ(docks.size(), 2) << "the details of the volume and its cell editor";
    EXPECT_EQ(docks[0]->windowTitle(), QString::number(vol) + ": detailed dataset info");

    // Going back to the tilt series must also take away what the volume brought: two docks become
    // one.
    QTest::mouseClick(tilted, Qt::LeftButton);
    runDeferredDeletes();
    EXPECT_EQ(f.mainWindow.properties->findChildren<QDockWidget*>().size(), 1) << "the cell editor is gone";
}

TEST(InformationWindow, TheCloseCheckAsksAboutUnsavedChangesOnly)
{
    struct Case {
        const char* what;
        bool unsaved;
        QMessageBox::StandardButton answer;  // NoButton: no question expected
        const char* chosenFile;              // null: no file dialog expected; "": cancelled
        bool saveResult;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"saved", false, QMessageBox::NoButton, nullptr, true, true},
        {"Cancel", true, QMessageBox::Cancel, nullptr, true, false},
        {"Discard", true, QMessageBox::Discard, nullptr, true, true},
        {"Save", true, QMessageBox::Save, "/out/saved.mrc", true, true},
        // The dialog's filter lists only names with its suffix.
        {"Save, a name typed without a suffix", true, QMessageBox::Save, "/out/saved", true, true},
        {"Save failing", true, QMessageBox::Save, "/out/saved.mrc", false, false},
        {"file dialog cancelled", true, QMessageBox::Save, "", true, false},
    };
    // Each case gets a fresh fixture, so handles, saver calls and a window left open by one case
    // cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowsFixture f;
        f.saver.result = c.saveResult;
        auto* window = f.open<VolumeInfoWidgetTilted>(makeDataSet(mrcH::TILT_SERIES, 16, 16, 3),
                                                      "/data/run/series_smooth.mrc", c.unsaved);
        const int handle = f.registered.handles.back();
        // Both pointers turn null when their widget is deleted, so the checks after closing never
        // touch a dead object.
        QPointer<QWidget> alive = window;
        QPointer<QMdiSubWindow> frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        {
            ScriptedPrompts prompts;
            // The answers are scripted before the close because the dialogs wait for them. The
            // question comes first and the file dialog second, which is why they are records 0 and
            // 1 below.
            if (c.answer != QMessageBox::NoButton)
                prompts.expectMessage(QMessageBox::Question, "This data set has not been saved yet", c.answer);
            if (c.chosenFile)
                prompts.expectSaveFile("Save MRC file", c.chosenFile);
            // The frame is closed, not the information window itself, so the check must also hold
            // when the close request comes from the workspace frame. The deletion that follows is
            // deferred and has to be run.
            frame->close();
            runDeferredDeletes();
            if (c.answer != QMessageBox::NoButton) {
                const ScriptedPrompts::Record& question = prompts.records().at(0);
                // Several data sets may wait to be closed: it names the one it asks about.
                EXPECT_EQ(question.text, QStringLiteral("Data set %1:series_smooth\n\nDo you want to save your changes?")
                                             .arg(handle));
                // Over the window that asks, not in the middle of the screen.
                EXPECT_EQ(question.parent, static_cast<QWidget*>(window));
                EXPECT_EQ(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
                EXPECT_EQ(question.defaultButton, QMessageBox::Save);
            }
            if (c.chosenFile) {
                const ScriptedPrompts::Record& dialog = prompts.records().at(1);
                EXPECT_EQ(dialog.parent, static_cast<QWidget*>(window));
                // The dialog starts from the full path of the data set, so both its folder and its
                // name are proposed.
                EXPECT_EQ(dialog.folder, "/data/run/series_smooth.mrc");
                EXPECT_EQ(dialog.filter, "MRC tilt series or volume (*.mrc)");
            }
        }
        // A null pointer means no dialog and an empty text a cancelled one; in both cases the
        // saver must not be called.
        const bool saveAsked = c.chosenFile && *c.chosenFile;
        ASSERT_EQ(f.saver.calls.size(), saveAsked ? 1u : 0u);
        if (saveAsked) {
            EXPECT_EQ(f.saver.calls[0].handle, handle);
            // Both "/out/saved" and "/out/saved.mrc" must reach the saver in this form: a missing
            // suffix is added and a present one is not doubled.
            EXPECT_EQ(f.saver.calls[0].fileName, "/out/saved.mrc");
        }
        // Window, frame, registry entry and hub reference go together or stay together. After
        // Cancel, a failed save or a cancelled file dialog all four must still exist.
        EXPECT_EQ(alive.isNull(), c.closes);
        EXPECT_EQ(frame.isNull(), c.closes) << "the workspace frame goes with the window";
        EXPECT_EQ(f.registry()->getVolumeByHandle(handle) == nullptr, c.closes);
        EXPECT_EQ(f.hub->getInfoWidgetReference(unsigned(handle)) == nullptr, c.closes);
    }
}

TEST(InformationWindow, DestructionReleasesRegistryAndHubBeforeTheMainWindowHears)
{
    WindowsFixture f;
    // The data set is opened as unsaved, so any route through the close check would ask its
    // question.
    auto* window = f.open<VolumeInfoWidgetTilted>(makeDataSet(mrcH::TILT_SERIES, 16, 16, 4), "/d/s.mrc", true);
    const int handle = f.registered.handles.back();
    f.hub->OpenMRCViewer(unsigned(handle), "s");
    f.hub->Open3DViewer(unsigned(handle), "s");
    QPointer<QWidget> viewer2D = f.viewers.lastImageViewer;
    QPointer<QWidget> viewer3D = f.viewers.lastAxisWindow;
    ASSERT_FALSE(viewer2D.isNull());

    // Deleting the window (as the main window's destructor does with the data inspector) asks nothing.
    ScriptedPrompts noPrompts;
    // Deleting a widget directly sends no close event, so the clean-up has to come from
    // destruction and not from the close handling.
    delete window;
    EXPECT_EQ(f.registry()->getVolumeByHandle(handle), nullptr);
    EXPECT_FALSE(f.registry()->isUnsaved(unsigned(handle)));
    EXPECT_TRUE(viewer2D.isNull());
    EXPECT_TRUE(viewer3D.isNull());
    ASSERT_EQ(f.mainWindow.closedHandles, std::vector<int>{handle});
    // The entry tells whether the data set was already gone when the main window was told. A
    // single true proves the order: release first, then the notice.
    EXPECT_EQ(f.mainWindow.dataSetGoneAtClose, std::vector<bool>{true});
}

TEST(InformationWindow, HideClosesMarkMarksAndTheButtonSaysItDoesNothing)
{
    WindowsFixture f;
    auto* window = f.open<VolumeInfoWidget3d>(makeDataSet(mrcH::MRCVOLUME, 8, 8, 8), "/d/v.mrc", false);
    const int handle = f.registered.handles.back();
    window->MarkVolume(true);
    // The result is held as a copy, so it must be fetched again after the mark is removed.
    std::vector<int> marked = f.registry()->getMarkedVolumes();
    EXPECT_NE(std::find(marked.begin(), marked.end(), handle), marked.end());
    window->MarkVolume(false);
    marked = f.registry()->getMarkedVolumes();
    EXPECT_EQ(std::find(marked.begin(), marked.end(), handle), marked.end());

    {
        ScriptedPrompts prompts;
        prompts.expectMessage(QMessageBox::Information, "Button unused");
        window->ButtonPressed();
        EXPECT_EQ(prompts.records().at(0).text, "This button has no implementation at the moment.\n");
        EXPECT_EQ(prompts.records().at(0).parent, static_cast<QWidget*>(window));
    }
    QPointer<QWidget> alive = window;
    // Hiding alone is enough to close the window and release its data set. The deletion is
    // deferred, and afterwards the plain pointer must not be used, only the guarded one.
    window->hide();
    runDeferredDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(f.registry()->getVolumeByHandle(handle), nullptr);
}
