// The program's separate windows under a window manager: the tilt-axis picture, the evaluation
// window and the list of conventional cells stay above the main window when the user clicks into
// it, each tilt-axis search shows its plot in one window, every window's frame lies on the screen
// where it opens, a tool window opens beside the window it serves, the evaluation window leaves
// the main window's menus free, and every field of the cell editor can be reached. ctest runs
// these tests on the screen of the test run and again on laptop screens of 1366 x 768 and
// 1024 x 768.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "../gui_support/ActiveWindow.h"
#include "../gui_support/LiveMessageBox.h"
#include "../gui_support/LiveSaveDialog.h"
#include "../gui_support/RoomOnScreen.h"
#include "../gui_support/RunningWindowManager.h"
#include "../gui_support/TextFits.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "DiffVectorFixtures.h"
#include "TiltAxisSearch.h"
#include "ProgramServices.h"
#include "analysis/ChangeCellTabWidget.h"
#include "analysis/ChangeCellUiInstance.h"
#include "analysis/SpaceTab.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "analysis/ViewerWidget.h"
#include "analysis/findReflex2dGUI.h"
#include "gui_support/Screenshot.h"
#include "shell/AppInterface.h"
#include "shell/KRVLogWindow.h"
#include "shell/PropertyWindow.h"
#include "shell/ShowOnTop.h"
#include "shell/ViewerServices.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Reflex.h"
#include "support/PicturesGnuplot.h"
#include "support/SlowGnuplot.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/GnuplotWidget.h"
#include "viewers/IndicateErrorPlotWidget.h"

namespace {

// A window manager that has just started may take a while to map and expose the first windows it
// manages on a loaded machine: well beyond QTest's five seconds, far within the test's time.
constexpr int kExposeMilliseconds = 30000;

const char* const kPictureTitle = "tilt axis search results - gnuplot image";

template <typename Window>
std::vector<Window*> shownWindows()
{
    std::vector<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible())
            found.push_back(window);
    return found;
}

std::vector<QWidget*> shownWithTitle(const QString& title)
{
    std::vector<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == title)
            found.push_back(widget);
    return found;
}

// The window's frame as the window manager draws it (_NET_FRAME_EXTENTS: left, right, top, bottom
// around the window); Qt's idea of it while the window manager has not framed the window yet, or
// Qt's idea is lost for a while when a window is hidden and shown again at once.
QRect managedFrameOf(QWidget* window)
{
    const QString text = xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                                         QStringLiteral("_NET_FRAME_EXTENTS")});
    const int equals = text.indexOf(QLatin1Char('='));
    const QStringList numbers = equals < 0 ? QStringList() : text.mid(equals + 1).split(QLatin1Char(','));
    if (numbers.size() != 4 || numbers[2].trimmed().toInt() <= 0)
        return QRect();
    const QRect inner = window->geometry();
    return inner.adjusted(-numbers[0].trimmed().toInt(), -numbers[2].trimmed().toInt(), numbers[1].trimmed().toInt(),
                          numbers[3].trimmed().toInt());
}

QRect frameOf(QWidget* window)
{
    const QRect managed = managedFrameOf(window);
    return managed.isEmpty() ? window->frameGeometry() : managed;
}

std::string describe(const QRect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ") " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

// The frame of a window in the main window's workspace, in screen coordinates.
QRect frameInWorkspace(QWidget* widget)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
        widget = sub;
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QRect onScreen(QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Where the main window's first menu stands on the screen.
QRect firstMenuOf(QMainWindow* window)
{
    QMenuBar* bar = window->menuBar();
    const QRect entry = bar->actionGeometry(bar->actions().first());
    return QRect(bar->mapToGlobal(entry.topLeft()), entry.size());
}

// The program's shown windows that the window manager stacks above the window and that overlap
// its frame: what hides a part of it from the user.
std::vector<QWidget*> windowsCovering(QWidget* window)
{
    const std::vector<unsigned long> stack = stackingBottomToTop();
    const auto at = std::find(stack.begin(), stack.end(), (unsigned long)window->winId());
    std::vector<QWidget*> covering;
    if (at == stack.end())
        return covering;
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() &&
            std::find(at + 1, stack.end(), (unsigned long)other->winId()) != stack.end() &&
            other->frameGeometry().intersects(window->frameGeometry()))
            covering.push_back(other);
    return covering;
}

// Where the window manager stacks each managed window, bottom first.
struct Stacking {
    std::vector<unsigned long> ids = stackingBottomToTop();
    std::size_t placeOf(QWidget* window) const
    {
        return std::size_t(std::find(ids.begin(), ids.end(), (unsigned long)window->winId()) - ids.begin());
    }
    bool manages(QWidget* window) const { return placeOf(window) < ids.size(); }
};

// How many of 25 points spread over the window's inside show the colour on the screen.
int pointsShowing(QWidget* window, const QColor& colour)
{
    const QRect inside = window->geometry().adjusted(12, 12, -12, -12);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int showing = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const QPoint p(inside.left() + i * (inside.width() - 1) / 4, inside.top() + j * (inside.height() - 1) / 4);
            showing += screen.pixelColor(p) == colour ? 1 : 0;
        }
    return showing;
}

// Whether the X server shows the window (mapped, its parents too): a window the window manager
// minimised with another one is unmapped.
bool mappedOnScreen(QWidget* window)
{
    return xTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())})
        .contains(QStringLiteral("Map State: IsViewable"));
}

// The window entries of the main window's "Wor&kspace" menu as it opens.
QStringList workspaceEntries(QMainWindow& mainWindow)
{
    QStringList entries;
    for (QAction* entry : mainWindow.menuBar()->actions())
        if (entry->text() == "Wor&kspace" && entry->menu()) {
            emit entry->menu()->aboutToShow();
            for (QAction* action : entry->menu()->actions())
                if (action->isCheckable())
                    entries << action->text();
        }
    return entries;
}

}  // namespace

class GuiWindowStacking : public MainWindowWithData {
protected:
    static void SetUpTestSuite() { initSoQtForTests(); }

    void SetUp() override
    {
        MainWindowWithData::SetUp();
        if (!manager.running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            GTEST_SKIP() << "needs a window manager (openbox), xprop and xwininfo (x11-utils) and xdotool; install "
                            "them";
        clusters.addCluster({10, 0, 0});
        clusters.addCluster({0, 12, 0});
        clusters.addCluster({1, 1, 14});
    }

    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;
    RunningWindowManager manager;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Three clusters of difference vectors: a cell of 10 x 12 x 14.
    ClusterData clusters;

    // The main window as large as the screen lets it be, less a border of 75 pixels.
    bool showLarge()
    {
        window->resize(area.width() - 150, area.height() - 150);
        window->move(area.topLeft() + QPoint(75, 75));
        return showFramed(window.get(), kExposeMilliseconds);
    }

    // The main window as large as the screen lets it be, with a tilt series, and the tilt-axis
    // dialog that "&Refine Tilt Axis" opens for it; null after a failure.
    RotateTiltAxisWidget* openTiltAxisDialog()
    {
        if (!showLarge()) {
            ADD_FAILURE() << "the main window was not shown";
            return nullptr;
        }
        const QString series = QString::fromStdString(writeCameraSeries(data.file("series.mrc"), 64, 5, 2.0e8f));
        if (window->loadMRCFile(series) != 1) {
            ADD_FAILURE() << "the tilt series was not opened";
            return nullptr;
        }
        if (!activateForKeys(window.get())) {
            ADD_FAILURE() << "the main window was not made active";
            return nullptr;
        }
        triggerOffered(*window, "&Refine Tilt Axis");
        const QList<RotateTiltAxisWidget*> dialogs = window->findChildren<RotateTiltAxisWidget*>();
        if (dialogs.isEmpty())
            ADD_FAILURE() << "\"&Refine Tilt Axis\" opened no dialog";
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }

    // The data set's difference-vector viewer as a cell determination opens it: made by the
    // program's analysis services and handed to the window hub, which replaces the data set's
    // earlier viewer.
    DiffVectorViewerWidget* openDifferenceVectors(int handle)
    {
        UiInstanceHandler* hub = window->windowHub();
        UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
        hub->deleteDiffVecSpaceView(unsigned(handle));
        AnalysisServices::DiffVectorViewer* made = AnalysisServices::installed()->createDiffVectorViewerWidget(
            hub, handle, &clusters.clusters, &cell, &clusters.noise, nullptr);
        if (!made)
            return nullptr;
        hub->setDiffVecSpaceView(unsigned(handle), made);
        return dynamic_cast<DiffVectorViewerWidget*>(made->widget());
    }

    // The frame lies within the screen's available area, once the window manager has framed it.
    void expectFrameOnScreen(QWidget* shown, const std::string& what)
    {
        ASSERT_NE(shown, nullptr) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown, kExposeMilliseconds)) << what;
        // The window manager frames the window a moment after it exposed it; on a loaded machine
        // that moment may last.
        (void)QTest::qWaitFor([shown] { return !managedFrameOf(shown).isEmpty(); }, kExposeMilliseconds);
        QTest::qWait(200);
        const QRect frame = managedFrameOf(shown);
        ASSERT_FALSE(frame.isEmpty()) << what << ": framed by the window manager";
        EXPECT_TRUE(area.contains(frame)) << what << ": frame " << describe(frame) << " on a screen area of "
                                          << area.width() << " x " << area.height();
        Screenshot::saveScreen(QStringLiteral("window_") + QString::fromStdString(what).replace(' ', '_'), frame);
    }

    // A click of the first button at the point of the screen. xdotool's synchronous move waits for
    // the pointer to move, which one standing there already never does: it leaves first.
    static void clickAt(const QPoint& point)
    {
        if (QCursor::pos() == point)
            xTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                              QString::number(point.x() + 1), QString::number(point.y() + 1)});
        xTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                          QString::number(point.x()), QString::number(point.y()),
                                          QStringLiteral("click"), QStringLiteral("1")});
    }

    // A click into the window where none of the program's other windows lies, as a user brings it
    // forward. On a small screen the other windows may cover all of it: the user then chooses it
    // from the window manager (a task bar, Alt+Tab), which activates and raises it as a click does.
    // False when the window did not become the active one.
    static bool bringForward(QWidget* forward)
    {
        // The frames as the window manager draws them: Qt may not know a window's frame yet, and
        // a click on the title bar it leaves out activates that window instead.
        std::vector<QRect> covered;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != forward && widget->isVisible())
                covered.push_back(frameOf(widget));
        QPoint free;
        const QRect inner = forward->geometry().adjusted(20, 80, -20, -20);
        for (int y = inner.bottom(); y > inner.top() && free.isNull(); y -= 10)
            for (int x = inner.left(); x < inner.right() && free.isNull(); x += 10)
                if (std::none_of(covered.begin(), covered.end(),
                                 [&](const QRect& r) { return r.contains(QPoint(x, y)); }))
                    free = QPoint(x, y);
        if (free.isNull())
            xTool(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(forward->winId())});
        else
            clickAt(free);
        const bool active = QTest::qWaitForWindowActive(forward, kExposeMilliseconds);
        QTest::qWait(300);
        return active;
    }

    // The window's frame leaves the main window's menu bar and the tool bars at its top free.
    void expectMenusFree(QWidget* shown, const std::string& what)
    {
        const QRect frame = frameOf(shown);
        std::vector<QWidget*> bars = {window->menuBar()};
        for (QToolBar* bar : window->findChildren<QToolBar*>())
            if (bar->isVisible() && window->toolBarArea(bar) == Qt::TopToolBarArea)
                bars.push_back(bar);
        for (QWidget* bar : bars)
            EXPECT_FALSE(frame.intersects(onScreen(bar)))
                << what << " " << describe(frame) << " covers the main window's " << bar->metaObject()->className()
                << " " << describe(onScreen(bar));
    }

    // The main window's title bar, menu bar and the tool bars at its top, on the screen.
    QRect menusOnScreen() { return ::menusOnScreen(*window, frameOf(window.get())); }

    // The title bars of the windows in the main window's workspace, on the screen.
    std::vector<QRect> titleBarsInWorkspace()
    {
        std::vector<QRect> bars;
        for (QMdiSubWindow* sub : window->centralWorkspace()->subWindowList())
            if (sub->isVisible() && sub->widget())
                bars.push_back(QRect(sub->mapToGlobal(QPoint(0, 0)), QSize(sub->width(), sub->widget()->y())));
        return bars;
    }

    // The window's frame is wide enough for its title to show whole in the title bar, where the
    // screen has the room: the title, and the window manager's icon and three buttons of some 20
    // pixels each.
    void expectTitleWhole(QWidget* shown)
    {
        QFont bold = shown->font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(shown->windowTitle()) + 4 * 20;
        if (needed <= area.width()) {
            EXPECT_GE(frameOf(shown).width(), needed) << shown->windowTitle().toStdString();
        }
    }

    // Every field, label and button of each page of the cell editor comes into sight in its scroll
    // area and on the screen, not cut off by the windows around it, and shows its whole text; the
    // form never asks the user to scroll sideways where the screen has the room for its width.
    void expectFieldsReachable(ChangeCellUiInstance* editor, const std::string& how)
    {
        for (int cell = 0; cell < editor->count(); ++cell) {
            editor->setCurrentIndex(cell);
            QTest::qWait(300);
            QWidget* form = editor->page(cell)->form();
            std::vector<QWidget*> fields;
            for (QWidget* field : form->findChildren<QWidget*>())
                if (qobject_cast<QLineEdit*>(field) || qobject_cast<QAbstractSpinBox*>(field) ||
                    qobject_cast<QAbstractButton*>(field) || qobject_cast<QLabel*>(field) ||
                    qobject_cast<QGroupBox*>(field))
                    fields.push_back(field);
            // 16 number fields, the factor, 3 buttons, 9 labels and 3 groups.
            ASSERT_GE(fields.size(), 32u) << how << ": the fields of cell " << cell;
            QScrollArea* scrolled = nullptr;
            for (QWidget* up = form->parentWidget(); up && up != editor && !scrolled; up = up->parentWidget())
                scrolled = qobject_cast<QScrollArea*>(up);
            ASSERT_NE(scrolled, nullptr) << how << ": the form of cell " << cell << " in a scroll area";
            // Where the screen is twice as wide as the form needs, a form scrolled sideways is only
            // a window made too narrow for it.
            if (2 * form->minimumSizeHint().width() <= area.width()) {
                EXPECT_EQ(scrolled->horizontalScrollBar()->maximum(), 0)
                    << how << ": cell " << cell << " scrolls sideways in a view of " << scrolled->viewport()->width()
                    << " pixels, on a screen of " << area.width();
            }
            for (QWidget* field : fields) {
                const std::string what = how + ": " + field->metaObject()->className() + " \"" +
                                         (qobject_cast<QGroupBox*>(field) ? qobject_cast<QGroupBox*>(field)->title()
                                                                          : field->property("text").toString())
                                             .toStdString() +
                                         "\" of cell " + std::to_string(cell);
                // The whole field, as the user scrolls to it (ensureWidgetVisible brings a line
                // edit's cursor only); of a group, higher than a laptop's dock shows, its title.
                // Scrolling may bring up or take away the other scroll bar: once more after it.
                auto* group = qobject_cast<QGroupBox*>(field);
                const QRect part = group ? groupTitleOf(group) : field->rect();
                const QRect inForm(field->mapTo(scrolled->widget(), part.topLeft()), part.size());
                for (int settle = 0; settle < 2; ++settle) {
                    scrolled->ensureVisible(inForm.center().x(), inForm.center().y(), inForm.width() / 2 + 1,
                                            inForm.height() / 2 + 1);
                    QCoreApplication::processEvents();
                }
                // What of the field the windows around it leave in sight.
                QRect seen = area;
                std::string chain;
                for (QWidget* up = field->parentWidget(); up; up = up->isWindow() ? nullptr : up->parentWidget()) {
                    seen &= onScreen(up);
                    chain += std::string(" ") + up->metaObject()->className() + describe(onScreen(up));
                }
                const QRect partOnScreen(field->mapToGlobal(part.topLeft()), part.size());
                EXPECT_TRUE(seen.contains(partOnScreen))
                    << what << " at " << describe(partOnScreen) << ", in sight " << describe(seen) << chain;
                expectWholeText(field, what);
            }
        }
    }

    // Where the group's title stands in it, as the style draws it.
    static QRect groupTitleOf(QGroupBox* group)
    {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    }

    // The widget gives its text the room it needs: a number shows all its digits, a label, a
    // button and a group's title are not cut off at the right.
    static void expectWholeText(QWidget* widget, const std::string& what)
    {
        if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_LE(textWidthIn(field), textRoomOf(field)) << what << " cut to " << field->width() << " pixels";
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << what << " cut to " << label->width() << " pixels";
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            const QRect title = groupTitleOf(group);
            EXPECT_TRUE(group->rect().contains(title)) << what << ": its title " << describe(title) << " in a box of "
                                                       << group->width() << " pixels";
        } else {
            // A button or the factor's spin box draws its text, its indicator or arrows, within
            // the width it asks for.
            EXPECT_GE(widget->width(), widget->sizeHint().width())
                << what << " cut to " << widget->width() << " pixels";
        }
    }

    // A volume with a small cell and reflections on its lattice, opened as the current data set:
    // indexing needs no preparation. Returns its handle.
    int openIndexable(const char* name)
    {
        EXPECT_EQ(window->loadMRCFile(QString::fromStdString(
                      writeDataSet(*makeVolumeFile(32, 32, 16, 32 * 2.0f), data.file(name)))),
                  1);
        const int handle = registry->getCurrentHandle();
        const double a[3] = {4, 0, 0}, b[3] = {0, 6, 0}, c[3] = {0, 0, 8};
        UnitCell cell(a, b, c, 1.0, false, true, LATTICE::aP);
        window->windowHub()->SetCell(unsigned(handle), 0, &cell);
        auto* reflections = new ReflexVector();
        const int points[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 2}, {-2, 1, 1}};
        // The reflection frame holds y before x.
        for (const auto& p : points)
            reflections->push_back(new Reflex(16 + p[1] * 6.0, 16 + p[0] * 4.0, 8 + p[2] * 8.0));
        registry->setReflections(unsigned(handle), reflections);
        return handle;
    }

    // What the user sees while a box or dialog waits for an answer and the evaluation window is
    // up: the waiting one in front of every other window of the program, none of them over it,
    // with the keyboard, and still in front after a click on its title bar; the evaluation above
    // the main window, in sight.
    void expectWaitingInFront(QWidget* waiting, QWidget* evaluation, const std::string& what)
    {
        ASSERT_NE(evaluation, nullptr) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(evaluation, kExposeMilliseconds)) << what;
        QTest::qWait(300);
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE(what + (click == 0 ? " as it comes" : " after a click on its title bar"));
            const Stacking now;
            ASSERT_TRUE(now.manages(waiting) && now.manages(evaluation) && now.manages(window.get()));
            for (QWidget* other : QApplication::topLevelWidgets())
                if (other != waiting && other->isVisible() && now.manages(other)) {
                    EXPECT_GT(now.placeOf(waiting), now.placeOf(other))
                        << "\"" << other->windowTitle().toStdString() << "\" stands above it";
                }
            EXPECT_GT(now.placeOf(evaluation), now.placeOf(window.get()))
                << "the evaluation window is not in sight above the main window";
            for (QWidget* covering : windowsCovering(waiting))
                ADD_FAILURE() << "covered by \"" << covering->windowTitle().toStdString() << "\"";
            EXPECT_TRUE(QTest::qWaitForWindowActive(waiting, kExposeMilliseconds)) << "has the keyboard";
            Screenshot::saveScreen(
                QStringLiteral("waiting_%1_%2").arg(QString::fromStdString(what).replace(' ', '_')).arg(click));
            if (click == 0) {
                const QRect frame = frameOf(waiting);
                xTool(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(frame.center().x()),
                       QString::number(frame.top() + (waiting->geometry().top() - frame.top()) / 2),
                       QStringLiteral("click"), QStringLiteral("1")});
                QTest::qWait(300);
            }
        }
    }

    // A Peak integration of a new data set of the name, the hkl question answered no; once its
    // evaluation is shown, a click into the main window brings that above it. The evaluation.
    QWidget* evaluatedThenClickedAway(const char* name)
    {
        openIndexable(name);
        prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
        window->IndicateReflexesPressed();
        EXPECT_TRUE(QTest::qWaitFor([] { return !shownWindows<IndicateErrorPlotWidget>().empty(); },
                                    kExposeMilliseconds));
        const std::vector<IndicateErrorPlotWidget*> shown = shownWindows<IndicateErrorPlotWidget>();
        if (shown.empty()) {
            ADD_FAILURE() << "no evaluation came";
            return nullptr;
        }
        QWidget* evaluation = shown.front();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(evaluation, kExposeMilliseconds));
        // Activated as it comes: a click before that would be undone by it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(evaluation, kExposeMilliseconds));
        EXPECT_TRUE(bringForward(window.get()));
        EXPECT_GT(Stacking().placeOf(window.get()), Stacking().placeOf(evaluation)) << "the click raised the main window";
        return evaluation;
    }

    // The new windows of `owner` that the action opened, shown.
    static QWidget* openedBy(QAction* action, QWidget* owner)
    {
        QList<QWidget*> before;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                before << widget;
        action->trigger();
        for (QWidget* widget : QApplication::topLevelWidgets())
            for (QWidget* up = widget; up; up = up->parentWidget())
                if (up == owner && widget->isVisible() && !before.contains(widget))
                    return widget;
        return nullptr;
    }
};

TEST_F(GuiWindowStacking, SeparateWindowsStayAboveTheMainWindowAndOnTheScreen)
{
    TiltPlotGnuplot gnuplot;
    ScopedGnuplotRunner useGnuplot{&gnuplot};
    RotateTiltAxisWidget* dialog = openTiltAxisDialog();
    ASSERT_NE(dialog, nullptr);
    std::unique_ptr<RegisteredDataSet> dataSet;
    UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    QPointer<QWidget> picture, evaluation;

    // Each window as the user opens it, in this order, the window the window manager is told it
    // belongs to (none: not asked; 0: none at all), and whether it keeps it above the main window.
    struct SeparateWindow {
        const char* name;
        std::function<QWidget*()> open;
        std::function<unsigned long()> parent;
        bool keptAboveMainWindow = true;
    };
    const auto mainWindow = [this] { return (unsigned long)window->winId(); };
    const SeparateWindow windows[] = {
        // Two tilt-axis searches: one picture window, showing the second search's plot.
        {"tilt-axis picture",
         [&]() -> QWidget* {
             for (int run = 0; run < 2; ++run) {
                 prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
                 startManualSearch(dialog);
             }
             EXPECT_EQ(gnuplot.runs, 2);
             const std::vector<QWidget*> pictures = shownWithTitle(kPictureTitle);
             EXPECT_EQ(pictures.size(), 1u) << "one picture window for both searches";
             return picture = pictures.empty() ? nullptr : pictures.front();
         },
         [&] { return (unsigned long)dialog->winId(); }},
        {"tilt-axis dialog", [&] { return dialog; }, mainWindow},
        // Five pictures of 400 x 300 pixels in three rows, shown as the facade shows them.
        {"evaluation window",
         [&]() -> QWidget* {
             for (const char* name : IndicateErrorPlotWidget::pictureNames()) {
                 QImage plot(640, 480, QImage::Format_RGB32);
                 plot.fill(QColor(230, 240, 250));
                 EXPECT_TRUE(plot.save(QString::fromLatin1(name)));
             }
             evaluation = ViewerServices::installed()->createIndicateErrorPlotWidget(window.get());
             if (evaluation)
                 showOnItsOwn(evaluation, window.get());
             return evaluation;
         },
         // A window of its own: minimised, it goes alone, and it stands above no box of the program.
         [] { return 0ul; }, false},
        // Opened from a difference-vector window in the main window's workspace, where the cell
        // determination has the hub show it.
        {"list of conventional cells",
         [&]() -> QWidget* {
             dataSet = std::make_unique<RegisteredDataSet>(new ReflexVector(), 2.0e8f,
                                                           QStringLiteral("/data/run1.mrc"));
             window->windowHub()->AddVolume();
             auto* differenceVectors = new DiffVectorViewerWidget(window->windowHub(), dataSet->handle,
                                                                  &clusters.clusters, &cell, &clusters.noise, nullptr);
             window->windowHub()->setDiffVecSpaceView(unsigned(dataSet->handle), differenceVectors);
             differenceVectors->showConventionalSetting();
             const std::vector<ConventionalCellWidget*> lists = shownWindows<ConventionalCellWidget>();
             EXPECT_EQ(lists.size(), 1u);
             return lists.empty() ? nullptr : lists.front();
         },
         mainWindow},
        {"2D peak search",
         [&]() -> QWidget* {
             EXPECT_TRUE(activateForKeys(window.get()));
             triggerOffered(*window, "2D Peak Search");
             const std::vector<findReflex2dGUI*> tools = shownWindows<findReflex2dGUI>();
             EXPECT_EQ(tools.size(), 1u);
             return tools.empty() ? nullptr : tools.front();
         },
         nullptr},
        {"reflection viewer",
         [&]() -> QWidget* {
             const std::vector<findReflex2dGUI*> tools = shownWindows<findReflex2dGUI>();
             if (tools.empty())
                 return nullptr;
             QTest::mouseClick(tools.front()->findChild<QPushButton*>(), Qt::LeftButton);
             const std::vector<ViewerWidget*> views = shownWindows<ViewerWidget>();
             EXPECT_EQ(views.size(), 1u);
             return views.empty() ? nullptr : views.front();
         },
         nullptr},
    };
    std::vector<std::pair<QWidget*, const SeparateWindow*>> opened;
    for (const SeparateWindow& row : windows) {
        QWidget* shown = row.open();
        ASSERT_NE(shown, nullptr) << row.name;
        expectFrameOnScreen(shown, row.name);
        opened.emplace_back(shown, &row);
    }
    EXPECT_EQ(picture->grab().toImage().pixelColor(picture->rect().center()), TiltPlotGnuplot::greyOfRun(1))
        << "the second search's plot";
    Screenshot::saveScreen(QStringLiteral("stacking_before_click"));

    // The window manager is told whose windows they are; the picture is the tilt-axis dialog's.
    for (const auto& [shown, row] : opened)
        if (row->parent) {
            EXPECT_EQ(transientForOf(shown), row->parent()) << row->name;
        }

    // A click into the main window, where none of the other windows lies, makes it the active one.
    EXPECT_TRUE(bringForward(window.get())) << "the click reached the main window";
    const Stacking stack;
    ASSERT_TRUE(stack.manages(window.get())) << "the main window is managed";
    for (const auto& [shown, row] : opened) {
        if (!row->parent || !row->keptAboveMainWindow)
            continue;
        ASSERT_TRUE(stack.manages(shown)) << row->name << " is managed";
        EXPECT_GT(stack.placeOf(shown), stack.placeOf(window.get()))
            << row->name << " stays above the main window after the click";
    }
    Screenshot::saveScreen(QStringLiteral("stacking_after_click"));

    // The evaluation window comes when gnuplot has drawn, maybe while the question about the HKL
    // file waits: the question stays in front of it.
    ASSERT_TRUE(evaluation);
    evaluation->hide();
    const ResultsInSightWhileAsked askedAsPeakIntegrationAsks(window.get());
    QMessageBox question(QMessageBox::Question, QStringLiteral("Error plots"),
                         QStringLiteral("Do you want to write hkl file?"), QMessageBox::Yes | QMessageBox::No,
                         window.get());
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question, kExposeMilliseconds));
    showOnItsOwn(evaluation, window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(evaluation, kExposeMilliseconds));
    QTest::qWait(300);
    const Stacking now;
    ASSERT_TRUE(now.manages(&question)) << "the question is managed";
    EXPECT_GT(now.placeOf(&question), now.placeOf(evaluation)) << "the question stays in front of the evaluation window";
    EXPECT_GT(now.placeOf(evaluation), now.placeOf(window.get())) << "the evaluation window is seen with the question";
    question.close();

    // Gone before the manager stops, as a user closes them.
    for (ViewerWidget* view : shownWindows<ViewerWidget>()) {
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->close();
    }
    window->windowHub()->deleteDiffVecSpaceView(unsigned(dataSet->handle));
    evaluation->close();
    picture->close();
    dialog->close();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(GuiWindowStacking, TheTiltAxisPictureIsSeenBesideItsDialogWhileTheResultBoxWaits)
{
    TiltPlotGnuplot gnuplot;
    ScopedGnuplotRunner useGnuplot{&gnuplot};
    RotateTiltAxisWidget* dialog = openTiltAxisDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, kExposeMilliseconds));

    // Two searches: the first opens the picture, the second shows its plot in the same window.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("search " + std::to_string(run + 1));
        QPointer<QWidget> picture;
        LiveMessageBox result("SearchTiltAxis Result", [&](QMessageBox& box) {
            const std::vector<QWidget*> pictures = shownWithTitle(kPictureTitle);
            ASSERT_EQ(pictures.size(), 1u);
            picture = pictures.front();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(picture, kExposeMilliseconds));
            QTest::qWait(300);
            const QRect pictureFrame = frameOf(picture), dialogFrame = frameOf(dialog), boxFrame = frameOf(&box);
            SCOPED_TRACE("picture " + describe(pictureFrame) + ", dialog " + describe(dialogFrame) + ", box " +
                         describe(boxFrame) + ", screen " + describe(area));
            Screenshot::saveScreen(QStringLiteral("tilt_axis_result_%1").arg(run + 1));
            for (const auto& [frame, what] : {std::pair{pictureFrame, "picture"}, std::pair{dialogFrame, "dialog"},
                                              std::pair{boxFrame, "result box"}})
                EXPECT_TRUE(area.contains(frame)) << what << " " << describe(frame) << " on the screen "
                                                  << describe(area);
            for (QWidget* covering : windowsCovering(picture))
                ADD_FAILURE() << "the picture is covered by \"" << covering->windowTitle().toStdString() << "\" "
                              << describe(covering->frameGeometry()) << "; the picture " << describe(pictureFrame);
            EXPECT_EQ(pointsShowing(picture, TiltPlotGnuplot::greyOfRun(run)), 25) << "the plot is seen on the screen";
            // Where the screen has the room for both, the picture lies beside the dialog.
            if (area.width() >= dialogFrame.width() + pictureFrame.width()) {
                EXPECT_FALSE(pictureFrame.intersects(dialogFrame)) << "beside the dialog";
            }
        });
        startManualSearch(dialog);
        EXPECT_EQ(result.shown, 1) << "the result box was shown";
        ASSERT_TRUE(picture);
        EXPECT_EQ(transientForOf(picture), dialog->winId()) << "a window of the dialog";
    }
    EXPECT_EQ(gnuplot.runs, 2);

    // START rotates to the angle found and ends the dialog's visible life; the plot stays open as
    // a window of its own: a click into the main window brings the menus in front of it, and
    // minimised, it goes alone.
    const std::vector<QWidget*> pictures = shownWithTitle(kPictureTitle);
    ASSERT_EQ(pictures.size(), 1u);
    QPointer<QWidget> picture = pictures.front();
    clickStart(dialog);
    ASSERT_FALSE(dialog->isVisible()) << "the series was rotated";
    ASSERT_TRUE(picture && picture->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picture, kExposeMilliseconds));
    EXPECT_EQ(transientForOf(picture), 0ul) << "a window of its own";
    ASSERT_TRUE(bringForward(window.get()));
    const Stacking stack;
    ASSERT_TRUE(stack.manages(picture)) << "the picture is managed";
    EXPECT_GT(stack.placeOf(window.get()), stack.placeOf(picture))
        << "the picture stays above the main window and its menus after a click into it";
    Screenshot::saveScreen(QStringLiteral("tilt_axis_picture_after_rotation"));
    xTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(picture->winId())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return picture->isMinimized(); }, kExposeMilliseconds))
        << "the picture is minimised";
    QTest::qWait(500);
    EXPECT_FALSE(window->isMinimized()) << "the main window was minimised with the picture";
    EXPECT_TRUE(mappedOnScreen(window.get())) << "the main window left the screen with the picture";
    Screenshot::saveScreen(QStringLiteral("tilt_axis_picture_minimised"));
    picture->close();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(GuiWindowStacking, TheListOfConventionalCellsStaysAboveTheDifferenceVectorViewerAfterAClickIntoIt)
{
    ASSERT_TRUE(showLarge());
    RegisteredDataSet dataSet(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run1.mrc"));
    window->windowHub()->AddVolume();
    DiffVectorViewerWidget* viewer = openDifferenceVectors(dataSet.handle);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->window(), window.get()) << "a window of the main window";
    QTest::qWait(300);

    viewer->showConventionalSetting();
    const std::vector<ConventionalCellWidget*> lists = shownWindows<ConventionalCellWidget>();
    ASSERT_EQ(lists.size(), 1u);
    QWidget* list = lists.front();
    EXPECT_EQ(list->parentWidget(), viewer) << "the list belongs to the viewer it came from";
    expectFrameOnScreen(list, "list of conventional cells over the viewer");
    expectMenusFree(list, "list of conventional cells");
    EXPECT_EQ(transientForOf(list), window->winId()) << "kept above the window the viewer lies in";

    // A click into the viewer's picture, where the list does not lie.
    const QRect listFrame = list->frameGeometry();
    QPoint free;
    const QRect inside(viewer->mapToGlobal(QPoint(20, 60)), viewer->size() - QSize(40, 80));
    for (int y = inside.top(); y < inside.bottom() && free.isNull(); y += 10)
        for (int x = inside.left(); x < inside.right() && free.isNull(); x += 10)
            if (!listFrame.contains(QPoint(x, y)) && QApplication::widgetAt(QPoint(x, y)) &&
                viewer->isAncestorOf(QApplication::widgetAt(QPoint(x, y))))
                free = QPoint(x, y);
    ASSERT_FALSE(free.isNull()) << "no place of the viewer is free to click";
    xTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(free.x()),
                                      QString::number(free.y()), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), kExposeMilliseconds)) << "the click reached the main window";
    QTest::qWait(300);
    EXPECT_EQ(window->centralWorkspace()->activeSubWindow(), viewer->parentWidget()) << "the viewer is active";
    Screenshot::saveScreen(QStringLiteral("conventional_list_after_click_into_viewer"));

    const Stacking stack;
    ASSERT_TRUE(stack.manages(list)) << "the list is managed";
    EXPECT_GT(stack.placeOf(list), stack.placeOf(window.get())) << "the list stays above the viewer's window after the click";
    for (QWidget* covering : windowsCovering(list))
        ADD_FAILURE() << "the list is covered by \"" << covering->windowTitle().toStdString() << "\"";

    window->windowHub()->releaseVolume(unsigned(dataSet.handle));
    EXPECT_TRUE(shownWindows<ConventionalCellWidget>().empty()) << "the list went with its viewer";
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(GuiWindowStacking, TheDifferenceVectorViewerIsListedInTheWorkspaceMenuWithItsDataSet)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kExposeMilliseconds));
    UiInstanceHandler* hub = window->windowHub();
    RegisteredDataSet first(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run1.mrc"));
    hub->AddVolume();
    RegisteredDataSet second(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run2.mrc"));
    hub->AddVolume();
    const QString firstTitle = QStringLiteral("Difference Vector Space Viewer:%1:run1").arg(first.handle);
    const QString secondTitle = QStringLiteral("Difference Vector Space Viewer:%1:run2").arg(second.handle);

    // Two series, two viewers, told apart by their data sets, listed in the order they opened.
    QPointer<DiffVectorViewerWidget> one = openDifferenceVectors(first.handle);
    QPointer<DiffVectorViewerWidget> two = openDifferenceVectors(second.handle);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->windowTitle(), firstTitle);
    EXPECT_EQ(two->windowTitle(), secondTitle);
    EXPECT_EQ(workspaceEntries(*window), QStringList({"&1 " + firstTitle, "&2 " + secondTitle}));
    for (QWidget* viewer : {(QWidget*)one, (QWidget*)two}) {
        auto* frame = qobject_cast<QMdiSubWindow*>(viewer->parentWidget());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->mdiArea(), window->centralWorkspace()) << "in the workspace, as the 2D and 3D windows";
        EXPECT_TRUE(frame->isVisible());
    }

    // Its entry brings it to the front.
    for (QAction* entry : window->menuBar()->actions())
        if (entry->text() == "Wor&kspace")
            for (QAction* action : entry->menu()->actions())
                if (action->text() == "&1 " + firstTitle)
                    action->trigger();
    EXPECT_EQ(window->centralWorkspace()->activeSubWindow(), one->parentWidget());

    // A new cell determination of the first series replaces its viewer: one entry per series.
    QPointer<DiffVectorViewerWidget> again = openDifferenceVectors(first.handle);
    ASSERT_TRUE(again);
    EXPECT_TRUE(one.isNull());
    EXPECT_EQ(workspaceEntries(*window), QStringList({"&1 " + secondTitle, "&2 " + firstTitle}));

    // Closed, it only hides, and the menu leaves it out.
    ASSERT_TRUE(again->parentWidget()->close());
    ASSERT_FALSE(again.isNull()) << "the hub owns it";
    EXPECT_TRUE(again->isHidden() || again->parentWidget()->isHidden());
    EXPECT_EQ(workspaceEntries(*window), QStringList({"&1 " + secondTitle}));

    // Released with its data set.
    hub->releaseVolume(unsigned(second.handle));
    EXPECT_TRUE(two.isNull());
    EXPECT_TRUE(workspaceEntries(*window).isEmpty());
    hub->releaseVolume(unsigned(first.handle));
    EXPECT_TRUE(again.isNull());
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The histogram, transfer-function, quality and slice-transfer windows of a 3D window open beside
// it, each clear of the one before, not centred on one point where each hides the last, each wide
// enough for its title, which names its data set.
TEST_F(GuiWindowStacking, ToolWindowsOfThe3DWindowOpenBesideItEachClearOfTheLast)
{
    ASSERT_TRUE(showLarge());
    // A name as long as a run's: the tools' titles name it.
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeDataSet(
                  *makeVolumeFile(48, 48, 48, 48 * 2.0f), data.file("lysozyme_run_0815_reconstructed.mrc")))),
              1);
    triggerOffered(*window, "&3D Viewer");
    const QList<AxisMainWindow*> axisWindows = window->findChildren<AxisMainWindow*>();
    ASSERT_EQ(axisWindows.size(), 1);
    AxisMainWindow* axisWindow = axisWindows.front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(axisWindow, kExposeMilliseconds));
    const QRect served = frameInWorkspace(axisWindow);

    std::vector<std::pair<QWidget*, std::string>> tools;
    for (const char* text : {"Windowing", "Transfer", "Quality", "Slice Transfer"}) {
        QAction* action = nullptr;
        for (QAction* candidate : axisWindow->windowActions())
            if (candidate->text() == text)
                action = candidate;
        ASSERT_NE(action, nullptr) << text;
        QWidget* opened = openedBy(action, axisWindow);
        ASSERT_NE(opened, nullptr) << text << " opens a window";
        expectFrameOnScreen(opened, text);
        expectMenusFree(opened, text);
        expectTitleWhole(opened);
        tools.emplace_back(opened, text);
    }

    for (std::size_t i = 0; i < tools.size(); ++i) {
        const QRect frame = managedFrameOf(tools[i].first);
        // The 3D window's own title bar and menu stay in sight.
        EXPECT_FALSE(frame.contains(served.topLeft() + QPoint(10, 10)))
            << tools[i].second << " covers the top-left corner of the 3D window";
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(frame.contains(managedFrameOf(tools[j].first).topLeft() + QPoint(2, 2)))
                << tools[i].second << " covers the title bar of " << tools[j].second;
    }
    Screenshot::saveScreen(QStringLiteral("tools"));
    for (auto it = tools.rbegin(); it != tools.rend(); ++it)
        it->first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The HKL comparison window and the 2D peak search's result view fit the screen with their title
// bars and controls; the result view opens beside the main window, clear of its menus.
TEST_F(GuiWindowStacking, ComparisonWindowAndReflexViewerFitTheScreenClearOfTheMenus)
{
    ASSERT_TRUE(showLarge());
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeCameraSeries(data.file("series.mrc"), 64, 5, 2.0e8f))),
              1);

    ASSERT_TRUE(activateForKeys(window.get()));
    triggerOffered(*window, "HKL Viewer");
    const std::vector<ViewerWidget*> comparisons = shownWindows<ViewerWidget>();
    ASSERT_EQ(comparisons.size(), 1u);
    ViewerWidget* comparison = comparisons.front();
    expectFrameOnScreen(comparison, "HKL comparison window");
    // Every control inside the window: the menu, the information line, the last radio button.
    for (QWidget* control : std::initializer_list<QWidget*>{comparison->findChild<QMenuBar*>(),
                                                            comparison->informationLine(),
                                                            comparison->findChildren<QRadioButton*>().last()}) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(comparison->rect().contains(QRect(control->mapTo(comparison, QPoint(0, 0)), control->size())))
            << control->metaObject()->className() << " within the window";
    }
    comparison->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(activateForKeys(window.get()));
    triggerOffered(*window, "2D Peak Search");
    const std::vector<findReflex2dGUI*> tools = shownWindows<findReflex2dGUI>();
    ASSERT_EQ(tools.size(), 1u);
    QTest::mouseClick(tools.front()->findChild<QPushButton*>(), Qt::LeftButton);
    const std::vector<ViewerWidget*> views = shownWindows<ViewerWidget>();
    ASSERT_EQ(views.size(), 1u);
    expectFrameOnScreen(views.front(), "Reflex Viewer");
    EXPECT_FALSE(managedFrameOf(views.front()).intersects(firstMenuOf(window.get())))
        << "the Reflex Viewer covers the main window's menus";
    Screenshot::saveScreen(QStringLiteral("reflex_viewer"));
    for (ViewerWidget* view : shownWindows<ViewerWidget>())
        view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// gnuplot draws the evaluation of a data set that the user closes meanwhile: no evaluation window
// comes for it. The next data set's evaluation comes, named after it, whole on the screen, clear
// of the main window's menus and tool bars; minimised, it leaves the main window as it is.
TEST_F(GuiWindowStacking, NoEvaluationWindowForADataSetClosedWhileGnuplotDrew)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    ASSERT_TRUE(showLarge());

    const auto shownEvaluations = [] { return shownWindows<IndicateErrorPlotWidget>(); };

    openIndexable("closed.mrc");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    window->CloseCurrentWithoutSavingPressed();
    deleteClosedWindows();
    QTest::qWait(SlowGnuplot::kMilliseconds + 500);
    EXPECT_TRUE(shownEvaluations().empty()) << "an evaluation window for a data set that is gone";
    EXPECT_EQ(slow.endedUnfinished, 5);

    const int kept = openIndexable("kept.mrc");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownEvaluations().empty(); }, 20000));
    IndicateErrorPlotWidget* evaluation = shownEvaluations().front();
    EXPECT_EQ(evaluation->windowTitle(), "Evaluation of indexation - " + registry->getVolumeName(kept));
    expectFrameOnScreen(evaluation, "evaluation of the kept data set");
    expectMenusFree(evaluation, "the evaluation window");

    xTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(evaluation->winId())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return evaluation->isMinimized(); }, kExposeMilliseconds))
        << "the evaluation is minimised";
    QTest::qWait(500);
    EXPECT_FALSE(window->isMinimized()) << "the main window was minimised with the evaluation window";
    Screenshot::saveScreen(QStringLiteral("evaluation_minimised"));
    evaluation->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The cell editor of a volume, docked in the Properties Area, on a screen as large as the test's
// or a laptop's, in a main window placed large, maximised or half off the screen: each of its
// fields and labels can be reached, in its scroll area, and shows its whole text, the form wide
// enough not to scroll sideways; floated, the editor's frame lies on the screen.
TEST_F(GuiWindowStacking, EveryFieldOfTheCellEditorCanBeReachedDockedAndFloated)
{
    ASSERT_TRUE(showLarge());
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(
                  writeDataSet(*makeVolumeFile(32, 32, 16, 32 * 2.0f), data.file("volume.mrc")))),
              1);
    // Large, maximised, and moved down by the user until its lower part is off the screen.
    for (const char* placed : {"large", "maximised", "moved down"}) {
        SCOPED_TRACE(std::string("the main window ") + placed);
        const bool maximised = placed == std::string("maximised"), movedDown = placed == std::string("moved down");
        if (maximised) {
            window->showMaximized();
            QTest::qWait(500);
        } else if (movedDown) {
            window->showNormal();
            QTest::qWait(500);
            window->move(window->x(), area.bottom() - window->frameGeometry().height() / 2);
            QTest::qWait(500);
        }
        deleteClosedWindows();
        const QList<ChangeCellUiInstance*> editors = window->propertyWindow()->findChildren<ChangeCellUiInstance*>();
        ASSERT_EQ(editors.size(), 1) << "the volume's cell editor is docked";
        ChangeCellUiInstance* editor = editors.front();
        auto* dock = qobject_cast<QDockWidget*>(editor->parentWidget());
        ASSERT_NE(dock, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor, kExposeMilliseconds));
        // Docked in a window moved half off the screen, the fields below are off it too: floated,
        // they come into reach.
        if (!movedDown)
            expectFieldsReachable(editor, "docked");
        Screenshot::saveScreen(
            QStringLiteral("cell_editor_docked_%1").arg(QString::fromLatin1(placed).replace(' ', '_')));

        // Floated, a dock draws its own title bar: the window manager adds no frame.
        dock->setFloating(true);
        QTest::qWait(300);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock, kExposeMilliseconds));
        QTest::qWait(300);
        EXPECT_TRUE(area.contains(frameOf(dock))) << "floated: " << describe(frameOf(dock)) << " on the screen "
                                                  << describe(area);
        Screenshot::saveScreen(
            QStringLiteral("cell_editor_floated_%1").arg(QString::fromLatin1(placed).replace(' ', '_')));
        expectFieldsReachable(editor, "floated");
        dock->setFloating(false);
        QTest::qWait(300);
    }
}

// The evaluation comes late, gnuplot's pictures arriving after "Do you want to write hkl file?" is
// up: the question stays in front of it, the evaluation in sight above the main window; then the
// save dialog and its question whether to overwrite the file the program proposes, each in front
// in turn. All of them real, shown by Qt, under the window manager.
TEST_F(GuiWindowStacking, TheHklQuestionAndTheSaveDialogStandInFrontOfTheEvaluationThatComesLate)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    ASSERT_TRUE(showLarge());
    const int handle = openIndexable("late.mrc");
    const QString hklFile = QString::fromStdString(data.file("late.hkl"));
    {
        QFile existing(hklFile);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    const auto shownEvaluation = []() -> QWidget* {
        const std::vector<IndicateErrorPlotWidget*> shown = shownWindows<IndicateErrorPlotWidget>();
        return shown.empty() ? nullptr : shown.front();
    };

    bool cameBeforeTheQuestion = false;
    LiveSaveDialog save(QStringLiteral("Save hkl file"), [&](QWidget& waiting) {
        // The program's own dialog, which asks itself about the name it completed; Qt's would ask
        // about the name as typed.
        if (auto* dialog = qobject_cast<QFileDialog*>(&waiting)) {
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite)) << "Qt's own save dialog";
        }
        expectWaitingInFront(&waiting, shownEvaluation(),
                             waiting.inherits("QFileDialog") ? "the save dialog" : "the overwrite question");
    });
    LiveMessageBox question(QStringLiteral("Error plots"), [&](QMessageBox& box) {
        cameBeforeTheQuestion = shownEvaluation() != nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownEvaluation() != nullptr; }, kExposeMilliseconds))
            << "the evaluation came";
        expectWaitingInFront(&box, shownEvaluation(), "the hkl question");
    });
    window->IndicateReflexesPressed();
    EXPECT_EQ(question.shown, 1);
    EXPECT_EQ(save.dialogsShown, 1);
    EXPECT_EQ(save.questionsShown, 1) << "the proposed file existed";
    EXPECT_GT(QFileInfo(hklFile).size(), 0) << "the hkl file was written";
    if (cameBeforeTheQuestion)
        std::cout << "[ note ] the evaluation came before the question was exposed" << std::endl;

    // Once nothing waits, the evaluation is a window of its own: minimised, it goes alone.
    QWidget* evaluation = shownEvaluation();
    ASSERT_NE(evaluation, nullptr);
    EXPECT_EQ(evaluation->windowTitle(), "Evaluation of indexation - " + registry->getVolumeName(handle));
    EXPECT_TRUE(QTest::qWaitFor([&] { return transientForOf(evaluation) == 0; }, kExposeMilliseconds))
        << "still marked as a window of another";
    xTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(evaluation->winId())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return evaluation->isMinimized(); }, kExposeMilliseconds));
    QTest::qWait(500);
    EXPECT_FALSE(window->isMinimized()) << "the main window was minimised with the evaluation window";
    evaluation->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The user minimised the evaluation window: the next indexing shows its evaluation, restored and
// raised above the main window, not left minimised with the new data set's name.
TEST_F(GuiWindowStacking, AMinimisedEvaluationWindowIsShownAgainAtTheNextIndexing)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    ASSERT_TRUE(showLarge());
    const auto shownEvaluations = [] { return shownWindows<IndicateErrorPlotWidget>(); };

    openIndexable("first.mrc");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownEvaluations().empty(); }, kExposeMilliseconds));
    QPointer<QWidget> evaluation = shownEvaluations().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(evaluation, kExposeMilliseconds));
    xTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(evaluation->winId())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluation->isMinimized(); }, kExposeMilliseconds));
    EXPECT_FALSE(window->isMinimized());

    const int second = openIndexable("second.mrc");
    ASSERT_TRUE(activateForKeys(window.get()));
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    const auto shownAgain = [&] {
        const std::vector<IndicateErrorPlotWidget*> shown = shownEvaluations();
        return !shown.empty() && !shown.front()->isMinimized() &&
               shown.front()->windowTitle() == "Evaluation of indexation - " + registry->getVolumeName(second);
    };
    ASSERT_TRUE(QTest::qWaitFor(shownAgain, kExposeMilliseconds)) << "the new evaluation stays minimised";
    QWidget* shown = shownEvaluations().front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown, kExposeMilliseconds));
    EXPECT_EQ(shownEvaluations().size(), 1u);
    QTest::qWait(300);
    const Stacking stack;
    ASSERT_TRUE(stack.manages(shown) && stack.manages(window.get()));
    EXPECT_GT(stack.placeOf(shown), stack.placeOf(window.get())) << "raised above the main window as it comes";
    EXPECT_FALSE(window->isMinimized());
    Screenshot::saveScreen(QStringLiteral("evaluation_shown_again"));
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// After a Peak integration the user clicks into the main window, which comes above the evaluation;
// then another data set's command asks its questions and runs with its progress bar: the
// evaluation stays below the main window, during them and after them.
TEST_F(GuiWindowStacking, TheBoxesOfAnotherDataSetsCommandLeaveTheEvaluationBelowTheMainWindow)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    ASSERT_TRUE(showLarge());
    const QString series = QString::fromStdString(writeCameraSeries(data.file("series.mrc"), 64, 5, 2.0e8f));
    ASSERT_EQ(window->loadMRCFile(series), 1);
    const int seriesHandle = registry->getCurrentHandle();
    QWidget* evaluation = evaluatedThenClickedAway("indexed.mrc");
    ASSERT_TRUE(evaluation && !HasFailure());

    window->makeCurrent(seriesHandle);
    ASSERT_TRUE(activateForKeys(window.get()));
    int boxesLookedAt = 0;
    const auto evaluationBelowTheMainWindow = [&](const std::string& when) {
        const Stacking now;
        ASSERT_TRUE(now.manages(evaluation) && now.manages(window.get())) << when;
        EXPECT_GT(now.placeOf(window.get()), now.placeOf(evaluation))
            << "the evaluation came above the main window " << when;
        EXPECT_EQ(transientForOf(evaluation), 0ul) << "marked as a window of another " << when;
    };
    // Its notice and its question whether to start, both real boxes, the question answered no.
    {
        LiveMessageBox boxes(
            QStringLiteral("Substract Background"),
            [&](QMessageBox& box) {
                QTest::qWait(300);
                evaluationBelowTheMainWindow("while \"" + box.text().left(20).toStdString() + "\" waits");
                Screenshot::saveScreen(QStringLiteral("evaluation_at_another_box_%1").arg(++boxesLookedAt));
            },
            QMessageBox::No);
        triggerOffered(*window, "&Substract Background");
        EXPECT_EQ(boxes.shown, 2) << "the notice and the question";
    }
    QTest::qWait(500);
    evaluationBelowTheMainWindow("after the boxes");
    // A command that runs with its progress bar.
    const int before = registry->getCurrentHandle();
    triggerOffered(*window, "&Smooth");
    EXPECT_NE(registry->getCurrentHandle(), before) << "the smoothed series is a new data set";
    QTest::qWait(500);
    evaluationBelowTheMainWindow("after the progress bar");
    Screenshot::saveScreen(QStringLiteral("evaluation_after_another_command"));
    evaluation->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// A second Peak integration asks about the hkl file while the first one's evaluation is still
// shown, below the main window after a click: the question comes in front of it, and the
// evaluation in sight above the main window with it.
TEST_F(GuiWindowStacking, TheHklQuestionStandsInFrontOfAnEvaluationAlreadyShown)
{
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    ASSERT_TRUE(showLarge());
    QPointer<QWidget> evaluation = evaluatedThenClickedAway("first.mrc");
    ASSERT_TRUE(evaluation && !HasFailure());

    openIndexable("second.mrc");
    ASSERT_TRUE(activateForKeys(window.get()));
    // Answered yes; the save dialog is then cancelled.
    prompts.expectSaveFile("Save hkl file", QString());
    LiveMessageBox question(QStringLiteral("Error plots"), [&](QMessageBox& box) {
        ASSERT_TRUE(evaluation && evaluation->isVisible()) << "the first evaluation is still shown";
        expectWaitingInFront(&box, evaluation, "the hkl question over the evaluation shown before");
    });
    window->IndicateReflexesPressed();
    EXPECT_EQ(question.shown, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->facade()->drawingEvaluationPlots(); }, kExposeMilliseconds));
    QTest::qWait(300);
    if (evaluation) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return transientForOf(evaluation) == 0; }, kExposeMilliseconds))
            << "still marked as a window of another once nothing is asked";
        evaluation->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The lattice grid of two data sets: each opens beside its difference-vector viewer, sized to the
// room there where that holds its smallest size, the second clear of the first; it is a window of
// its own that minimises alone, and the windows the user opens later come up above it.
TEST_F(GuiWindowStacking, TheLatticeGridOpensBesideItsViewerAndStandsAboveNoOtherWindow)
{
    ASSERT_TRUE(showLarge());
    UiInstanceHandler* hub = window->windowHub();
    const auto oneReflection = [] {
        auto* reflections = new ReflexVector();
        reflections->push_back(new Reflex(20, 24, 28));
        return reflections;
    };
    RegisteredDataSet first(oneReflection(), 2.0e8f, QStringLiteral("/data/run1.mrc"));
    hub->AddVolume();
    RegisteredDataSet second(oneReflection(), 2.0e8f, QStringLiteral("/data/run2.mrc"));
    hub->AddVolume();

    std::vector<QPointer<QWidget>> grids;
    for (const int handle : {first.handle, second.handle}) {
        SCOPED_TRACE("data set " + std::to_string(handle));
        DiffVectorViewerWidget* viewer = openDifferenceVectors(handle);
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, kExposeMilliseconds));
        viewer->showLatticeGrid();
        QWidget* grid = viewer->latticeGridWindow();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(ownerOf(grid), window.get()) << "it opens on the screen of the window its viewer lies in";
        expectFrameOnScreen(grid, "lattice grid " + std::to_string(grids.size() + 1));
        const QRect gridFrame = frameOf(grid), viewerFrame = frameInWorkspace(viewer);
        SCOPED_TRACE("grid " + describe(gridFrame) + ", viewer " + describe(viewerFrame) + ", screen " +
                     describe(area));
        const QSize smallest = grid->minimumSize().grownBy(frameMarginsOf(grid));
        const bool room = std::max(area.right() - viewerFrame.right(), viewerFrame.left() - area.left()) >=
                              smallest.width() ||
                          std::max(area.bottom() - viewerFrame.bottom(), viewerFrame.top() - area.top()) >=
                              smallest.height();
        if (room) {
            EXPECT_FALSE(gridFrame.intersects(viewerFrame)) << "over its viewer where the screen has room beside it";
        } else {
            EXPECT_FALSE(gridFrame.contains(viewerFrame.topLeft() + QPoint(10, 10)))
                << "over its viewer's title bar and menus";
        }
        for (const QPointer<QWidget>& before : grids)
            EXPECT_FALSE(gridFrame.intersects(frameOf(before)))
                << "over the grid before, " << describe(frameOf(before));
        // The viewer's title bar with its maximise and close buttons, in the workspace.
        auto* viewerFrameInWorkspace = qobject_cast<QMdiSubWindow*>(viewer->parentWidget());
        ASSERT_NE(viewerFrameInWorkspace, nullptr);
        const QRect viewerTitle(viewerFrameInWorkspace->mapToGlobal(QPoint(0, 0)),
                                QSize(viewerFrameInWorkspace->width(), viewer->mapTo(viewerFrameInWorkspace, QPoint(0, 0)).y()));
        EXPECT_FALSE(gridFrame.intersects(viewerTitle)) << "over its viewer's title bar " << describe(viewerTitle);
        expectMenusFree(grid, "lattice grid " + std::to_string(grids.size() + 1));
        EXPECT_EQ(transientForOf(grid), 0ul) << "a window of its own";
        grids.emplace_back(grid);
    }
    Screenshot::saveScreen(QStringLiteral("lattice_grids"));

    // Minimised, it goes alone.
    xTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(grids[0]->winId())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return grids[0]->isMinimized(); }, kExposeMilliseconds));
    QTest::qWait(500);
    EXPECT_FALSE(window->isMinimized()) << "the main window was minimised with the lattice grid";

    // The list of conventional cells, opened from the menus afterwards, comes up above the grid.
    DiffVectorViewerWidget* viewer = qobject_cast<DiffVectorViewerWidget*>(grids[1]->parentWidget());
    ASSERT_NE(viewer, nullptr);
    viewer->showConventionalSetting();
    const std::vector<ConventionalCellWidget*> lists = shownWindows<ConventionalCellWidget>();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lists.front(), kExposeMilliseconds));
    QTest::qWait(300);
    Stacking stack;
    ASSERT_TRUE(stack.manages(lists.front()) && stack.manages(grids[1]));
    EXPECT_GT(stack.placeOf(lists.front()), stack.placeOf(grids[1])) << "the list comes up under the grid";
    // A click into the main window, as the user reaches its menus, brings it above the grid.
    ASSERT_TRUE(bringForward(window.get()));
    stack = Stacking();
    EXPECT_GT(stack.placeOf(window.get()), stack.placeOf(grids[1])) << "the grid stays above the main window";
    Screenshot::saveScreen(QStringLiteral("lattice_grid_behind_the_main_window"));

    hub->releaseVolume(unsigned(first.handle));
    hub->releaseVolume(unsigned(second.handle));
    EXPECT_TRUE(grids[0].isNull() && grids[1].isNull()) << "the grids went with their data sets";
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// Two "Peak Search" tools: the second clear of the first, each wide enough for its title, which
// names its data set, to show whole in the title bar.
TEST_F(GuiWindowStacking, ASecondPeakSearchToolOpensClearOfTheFirstWithItsTitleWhole)
{
    ASSERT_TRUE(showLarge());
    for (const char* name : {"first.mrc", "second.mrc"})
        ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeCameraSeries(data.file(name), 64, 5, 2.0e8f))), 1);
    std::vector<QWidget*> tools;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(activateForKeys(window.get()));
        triggerOffered(*window, "2D Peak Search");
        for (findReflex2dGUI* tool : shownWindows<findReflex2dGUI>())
            if (std::find(tools.begin(), tools.end(), tool) == tools.end())
                tools.push_back(tool);
        ASSERT_EQ(tools.size(), std::size_t(i + 1));
        expectFrameOnScreen(tools.back(), "peak search " + std::to_string(i + 1));
        expectMenusFree(tools.back(), "peak search " + std::to_string(i + 1));
    }
    const QRect one = frameOf(tools[0]), two = frameOf(tools[1]);
    EXPECT_FALSE(one.intersects(two)) << describe(one) << " and " << describe(two);
    for (QWidget* tool : tools)
        expectTitleWhole(tool);
    Screenshot::saveScreen(QStringLiteral("two_peak_searches"));
    for (QWidget* tool : tools)
        tool->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Three data sets' lists of conventional cells, each opened from its difference-vector viewer: a
// list leaves the main window's log in sight wherever the screen has room for it clear of the log
// and of what else the user needs next (the menus and tool bars, the viewers' title bars, the
// lists before it).
TEST_F(GuiWindowStacking, ListsOfConventionalCellsLeaveTheLogInSightWhereTheScreenHasRoom)
{
    ASSERT_TRUE(showLarge());
    ASSERT_NE(window->logView(), nullptr);
    QWidget* logDock = window->logView()->parentWidget();
    ASSERT_TRUE(logDock && logDock->isVisible()) << "the log is shown as the program starts";

    std::vector<std::unique_ptr<RegisteredDataSet>> dataSets;
    std::vector<QPointer<QWidget>> lists;
    int withRoom = 0;
    for (const char* name : {"run1", "run2", "run3"}) {
        SCOPED_TRACE(name);
        dataSets.push_back(std::make_unique<RegisteredDataSet>(new ReflexVector(), 2.0e8f,
                                                               QStringLiteral("/data/%1.mrc").arg(name)));
        DiffVectorViewerWidget* viewer = openDifferenceVectors(dataSets.back()->handle);
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, kExposeMilliseconds));
        std::vector<QRect> kept = {menusOnScreen()};
        for (const QPointer<QWidget>& before : lists)
            kept.push_back(frameOf(before));
        for (const QRect& bar : titleBarsInWorkspace())
            kept.push_back(bar);

        viewer->showConventionalSetting();
        QWidget* list = nullptr;
        for (ConventionalCellWidget* shown : shownWindows<ConventionalCellWidget>())
            if (std::find(lists.begin(), lists.end(), shown) == lists.end())
                list = shown;
        ASSERT_NE(list, nullptr) << "no new list";
        expectFrameOnScreen(list, std::string("list of conventional cells of ") + name);
        expectMenusFree(list, std::string("list of conventional cells of ") + name);
        const QRect listFrame = frameOf(list), log = onScreen(logDock);
        kept.push_back(log);
        if (roomFor(area, listFrame.size(), kept)) {
            ++withRoom;
            EXPECT_FALSE(listFrame.intersects(log))
                << "the list " << describe(listFrame) << " covers the log " << describe(log);
        }
        lists.emplace_back(list);
    }
    Screenshot::saveScreen(QStringLiteral("lists_and_the_log"));
    std::cout << "lists with room clear of the log on " << area.width() << " x " << area.height() << ": "
              << withRoom << " of 3\n";

    for (const auto& dataSet : dataSets)
        window->windowHub()->releaseVolume(unsigned(dataSet->handle));
    EXPECT_TRUE(std::all_of(lists.begin(), lists.end(), [](const QPointer<QWidget>& l) { return l.isNull(); }));
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The 2D viewer's surface plots of two images, as its tool bar opens them: each named after its
// data set, whole on the screen, clear of the main window's menus, tool bars and log, the
// viewers' title bars and of the plot before it wherever the screen has room for that, and gone
// with the data set.
TEST_F(GuiWindowStacking, TheTwoDViewersPlotsOpenClearOfTheMenusTheLogAndEachOther)
{
    ASSERT_TRUE(showLarge());
    const QString series = QString::fromStdString(writeCameraSeries(data.file("series.mrc"), 64, 5, 2.0e8f));
    ASSERT_EQ(window->loadMRCFile(series), 1);
    const int handle = registry->getCurrentHandle();
    triggerOffered(*window, "&2D Viewer");
    const QList<QMdiSubWindow*> frames = window->centralWorkspace()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_FALSE(frames.isEmpty());
    QWidget* viewer = frames.back()->widget();
    ASSERT_TRUE(viewer && viewer->windowTitle().startsWith("2D:"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, kExposeMilliseconds));
    const auto button = [viewer](const QString& text) -> QWidget* {
        for (QToolBar* bar : viewer->findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (action->text() == text)
                    return bar->widgetForAction(action);
        return nullptr;
    };
    ASSERT_TRUE(button("3D-plot") && button(">"));
    // gnuplot's png terminal draws 640 x 480 pixels.
    PicturesGnuplot gnuplot(640, 480);
    ScopedGnuplotRunner useGnuplot(&gnuplot);

    std::vector<QPointer<QWidget>> plots;
    int withRoom = 0;
    for (int image = 1; image <= 2; ++image) {
        SCOPED_TRACE("image " + std::to_string(image));
        if (image > 1)
            QTest::mouseClick(button(">"), Qt::LeftButton);
        std::vector<QRect> kept = {menusOnScreen(), onScreen(window->logView()->parentWidget())};
        for (const QPointer<QWidget>& before : plots)
            kept.push_back(frameOf(before));
        for (const QRect& bar : titleBarsInWorkspace())
            kept.push_back(bar);
        QTest::mouseClick(button("3D-plot"), Qt::LeftButton);
        QWidget* plot = nullptr;
        for (GnuplotWidget* shown : shownWindows<GnuplotWidget>())
            if (std::find(plots.begin(), plots.end(), shown) == plots.end())
                plot = shown;
        ASSERT_NE(plot, nullptr) << "no plot window";
        EXPECT_EQ(plot->windowTitle().toStdString(),
                  QStringLiteral("Slice %1 - 3D plot - %2:series").arg(image).arg(handle).toStdString());
        expectFrameOnScreen(plot, "plot " + std::to_string(image));
        const QRect plotFrame = frameOf(plot);
        if (roomFor(area, plotFrame.size(), kept)) {
            ++withRoom;
            for (const QRect& needed : kept)
                EXPECT_FALSE(plotFrame.intersects(needed))
                    << "the plot " << describe(plotFrame) << " covers " << describe(needed);
        }
        plots.emplace_back(plot);
    }
    Screenshot::saveScreen(QStringLiteral("two_plots_of_the_2D_viewer"));
    std::cout << "plots with room clear of what stays in sight on " << area.width() << " x " << area.height()
              << ": " << withRoom << " of 2\n";

    // Closed as the user closes it, by its information window.
    VolumeInfoWidget* info = window->windowHub()->getInfoWidgetReference(unsigned(handle));
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->close());
    deleteClosedWindows();
    EXPECT_TRUE(std::all_of(plots.begin(), plots.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }))
        << "the plots went with their data set";
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}
