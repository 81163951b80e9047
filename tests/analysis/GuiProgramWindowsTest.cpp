// The program's windows read in full where they open, at the size the program takes on a screen of
// 1280 x 1024: the viewer windows inside the workspace, the 3D window's menu from its first entry,
// the cell menu's check marks as drawn, every digit of the cell editor and the data set's file name
// in the properties dock.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest/QTest>

#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../gui_support/ActiveWindow.h"
#include "../gui_support/ShownAtOnce.h"
#include "../gui_support/TextFits.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/ChangeCellTabWidget.h"
#include "analysis/ChangeCellUiInstance.h"
#include "analysis/SpaceTab.h"
#include "analysis/ViewerWidget.h"
#include "analysis/findReflex2dGUI.h"
#include "gui_support/Screenshot.h"
#include "krvcore/cell/UnitCell.h"
#include "shell/ViewDataSetInfoWidget.h"
#include "shell/VolumeInfoWidget.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/SoQtForTests.h"
#include "viewers/TyxImageViewer.h"

namespace {

// The one window of the kind on screen (replaced ones may wait for their deletion, hidden).
template <typename Window>
Window* onlyWindowOfKind()
{
    Window* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible()) {
            EXPECT_EQ(found, nullptr) << "one window of the kind";
            found = window;
        }
    return found;
}

QMdiSubWindow* subWindowOf(QWidget* window)
{
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

// The widget's rectangle in the coordinates of an ancestor.
QRect placeIn(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

class GuiProgramWindows : public MainWindowWithData {
protected:
    static void SetUpTestSuite() { initSoQtForTests(); }
    void trigger(const char* text) { triggerOffered(*window, text); }
    // The program's window on a screen of 1280 x 1024 (the desktop less 150 pixels each way), and
    // the file opened through its menu.
    bool showAndOpen(const std::string& file)
    {
        window->resize(1130, 874);
        window->move(75, 75);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        prompts.expectOpenFile("Open MRC file", QString::fromStdString(file));
        trigger("&Open MRC file");
        return true;
    }
    void shoot(const char* name)
    {
        Screenshot::save(name, [this] { return grabWithViews(window.get()); });
    }
    // The frame lies in the workspace's viewport: nothing of it needs scrolling to.
    void expectInWorkspace(QWidget* viewer)
    {
        QCoreApplication::processEvents();
        QMdiSubWindow* frame = subWindowOf(viewer);
        ASSERT_NE(frame, nullptr);
        const QRect viewport = window->centralWorkspace()->viewport()->rect();
        EXPECT_TRUE(viewport.contains(frame->geometry()))
            << viewer->windowTitle().toStdString() << ": frame (" << frame->x() << ", " << frame->y() << ") "
            << frame->width() << " x " << frame->height() << " in a viewport of " << viewport.width() << " x "
            << viewport.height();
    }
    // Left and right edge of the widget inside the properties dock, and the dock inside the main window.
    void expectAcrossInPropertiesDock(QWidget* widget, const std::string& what)
    {
        QDockWidget* dock = window->propertiesDock();
        const QRect inDock = placeIn(widget, dock);
        EXPECT_GE(inDock.left(), 0) << what;
        EXPECT_LE(inDock.right(), dock->width() - 1) << what << " cut off by the dock";
        EXPECT_LE(placeIn(dock, window.get()).right(), window->width() - 1);
    }

    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;
};

}  // namespace

TEST_F(GuiProgramWindows, EveryWindowReadsInFullWhereItOpens)
{
    // A file name without blanks, longer than the dock's 320 pixels hold in one line.
    const std::string file =
        writeCameraSeries(data.file("crystal_series_2026-12-13_sample_b_tilt.mrc"), 128, 7, 2.0e8f);
    ASSERT_TRUE(showAndOpen(file));
    const int series = registry->getCurrentHandle();
    ASSERT_EQ(series, base);

    // The 2D viewer asks for 650 x 700 pixels, more than the workspace is high.
    trigger("&2D Viewer");
    auto* imageViewer = onlyWindowOfKind<TyxImageViewer>();
    ASSERT_NE(imageViewer, nullptr);
    expectInWorkspace(imageViewer);
    shoot("windows_2d_viewer");

    const int volume = reconstructAndClickItsWindow(*window, *registry);
    ASSERT_GE(volume, 0);

    // The 3D window's view asks for 600 x 600 pixels, more than the workspace is wide beside the
    // properties dock; its menu reads from "&Experimental data" on.
    trigger("&3D Viewer");
    auto* axisWindow = onlyWindowOfKind<AxisMainWindow>();
    ASSERT_NE(axisWindow, nullptr);
    expectInWorkspace(axisWindow);
    expectInWorkspace(imageViewer);
    auto* menuBar = axisWindow->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    ASSERT_FALSE(menuBar->actions().isEmpty());
    QAction* first = menuBar->actions().first();
    EXPECT_EQ(first->text(), "&Experimental data");
    const QRect firstEntry(menuBar->mapTo(window->centralWorkspace()->viewport(), menuBar->actionGeometry(first).topLeft()),
                           menuBar->actionGeometry(first).size());
    EXPECT_TRUE(window->centralWorkspace()->viewport()->rect().contains(firstEntry));
    shoot("windows_3d_viewer");

    // The cell menu says what the viewer draws: the axes are there from the start.
    QAction* axes = nullptr;
    for (QAction* action : axisWindow->windowActions())
        if (action->text() == "Cell Coord. System")
            axes = action;
    ASSERT_NE(axes, nullptr);
    EXPECT_TRUE(axes->isChecked());
    EXPECT_EQ(axisWindow->viewer()->cellSwitchSeparator(3)->getNumChildren(), 1);
    axes->trigger();
    EXPECT_FALSE(axes->isChecked());
    EXPECT_EQ(axisWindow->viewer()->cellSwitchSeparator(3)->getNumChildren(), 0) << "the first click hides them";

    // A cell whose numbers take all six digits and a sign, some in exponent form.
    const double a[3] = {-0.000123457, 10.8909, -2.97999};
    const double b[3] = {-12.3457, 1.95635, 0.0246913};
    const double c[3] = {-3.00062, -1.51563e-05, 129.476};
    UnitCell cell(a, b, c, registry->getPixelSize(volume), false, true, LATTICE::aP);
    window->windowHub()->SetCell(unsigned(volume), 0, &cell);
    trigger("&View cell parameters");
    auto* editor = onlyWindowOfKind<ChangeCellUiInstance>();
    ASSERT_NE(editor, nullptr);
    QTest::qWait(100);
    shoot("windows_cell_editor");
    SpaceTab* form = editor->page(0)->form();
    ASSERT_TRUE(form->isVisible());
    QList<QLineEdit*> fields;
    for (QLineEdit* field : form->findChildren<QLineEdit*>())
        if (!field->objectName().startsWith("qt_"))  // the scale factor's own
            fields.append(field);
    ASSERT_EQ(fields.size(), 16);
    for (QLineEdit* field : fields) {
        const std::string what = field->objectName().toStdString() + " \"" + field->text().toStdString() + "\"";
        SCOPED_TRACE(what);
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), textRoomOf(field)) << "every digit shown";
        expectAcrossInPropertiesDock(field, what);
    }

    // The data set's file name in the details, whole, wrapped where it must be.
    auto* details = onlyWindowOfKind<ViewDataSetInfoWidget>();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->isVisible());
    const QString fileName = QFileInfo(registry->getFileName(volume)).fileName();
    EXPECT_TRUE(fileName.startsWith("crystal_series_2026-12-13_sample_b_tilt")) << fileName.toStdString();
    QLabel* name = nullptr;
    for (QLabel* label : details->findChildren<QLabel*>())
        if (label->toolTip() == fileName && QString(label->text()).remove(QChar(0x200B)) == fileName)
            name = label;
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isVisible());
    EXPECT_LT(name->minimumSizeHint().width(), name->fontMetrics().horizontalAdvance(fileName))
        << "it may wrap rather than widen the dock to its whole length";
    EXPECT_GE(name->width(), name->minimumSizeHint().width()) << "its longest unbreakable part fits";
    EXPECT_GE(name->height(), name->heightForWidth(name->width())) << "all its lines fit";
    expectAcrossInPropertiesDock(name, "the file name");

    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

namespace {

// The window is the active one, and where it stands the screen shows it: its own picture outside
// its GL areas, and in each GL area the frame its view draws now.
void expectOnTopAndDrawn(QWidget* shown, const std::string& what)
{
    ASSERT_NE(shown, nullptr) << what;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown)) << what;
    EXPECT_TRUE(QTest::qWaitForWindowActive(shown, 3000)) << what << " opens active";
    const QImage onScreen = screenOf(shown);
    const QImage expected = grabWithViews(shown);
    int same = 0, all = 0;
    for (int y = 2; y < std::min(onScreen.height(), expected.height()) - 2; y += 3)
        for (int x = 2; x < std::min(onScreen.width(), expected.width()) - 2; x += 3, ++all) {
            const QColor s = onScreen.pixelColor(x, y), e = expected.pixelColor(x, y);
            same += std::abs(s.red() - e.red()) + std::abs(s.green() - e.green()) + std::abs(s.blue() - e.blue()) < 30;
        }
    EXPECT_GT(same, all * 9 / 10) << what << ": the screen shows something else where it stands";
    Screenshot::save(onScreen, "on_top_" + QString::fromStdString(what));
}

template <typename Window>
Window* newestShown(const std::function<bool(Window*)>& wanted = nullptr)
{
    Window* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* w = dynamic_cast<Window*>(widget); w && w->isVisible() && (!wanted || wanted(w)))
            found = w;
    return found;
}

}  // namespace

// The windows that the main window's menus open on a tilt series come up in front of it, active
// and drawn, with no other event: the HKL comparison, the 2D peak search and its result view.
TEST_F(GuiProgramWindows, WindowsOpenedByTheMenusComeUpOnTopAndDrawn)
{
    ASSERT_TRUE(showAndOpen(writeCameraSeries(data.file("series.mrc"), 128, 7, 2.0e8f)));

    ASSERT_TRUE(activateForKeys(window.get()));
    trigger("HKL Viewer");
    auto* comparison = newestShown<ViewerWidget>([](ViewerWidget* w) { return w->mode() == 1; });
    expectOnTopAndDrawn(comparison, "HKL_Viewer");
    if (comparison)
        comparison->close();

    ASSERT_TRUE(activateForKeys(window.get()));
    trigger("2D Peak Search");
    auto* tool = newestShown<findReflex2dGUI>();
    expectOnTopAndDrawn(tool, "Peak_Search");
    ASSERT_NE(tool, nullptr);
    // Named, as every window made for a data set, after the data set it searches.
    EXPECT_EQ(tool->windowTitle(), "Peak Search - " + registry->getVolumeName(registry->getCurrentHandle()));
    ASSERT_TRUE(activateForKeys(window.get()));
    QTest::mouseClick(tool->findChild<QPushButton*>(), Qt::LeftButton);
    auto* result = newestShown<ViewerWidget>([](ViewerWidget* w) { return w->mode() == 0; });
    expectOnTopAndDrawn(result, "Reflex_Viewer");
    if (result) {
        result->setAttribute(Qt::WA_DeleteOnClose);
        result->close();
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}
