// The program's separate windows under a window manager: the tilt-axis picture, the evaluation
// window and the list of conventional cells stay above the main window when the user clicks into
// it, each tilt-axis search shows its plot in one window, every window's frame lies on the screen
// where it opens, and a tool window opens beside the window it serves. ctest runs these tests on
// the screen of the test run and again on laptop screens of 1366 x 768 and 1024 x 768.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../gui_support/ActiveWindow.h"
#include "../gui_support/LiveMessageBox.h"
#include "../gui_support/RunningWindowManager.h"
#include "../shell/DataSetFiles.h"
#include "../shell/MainWindowFixture.h"
#include "DiffVectorFixtures.h"
#include "ProgramServices.h"
#include "analysis/ConventionalCellWidget.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "analysis/RotateTiltAxisWidget.h"
#include "analysis/ViewerWidget.h"
#include "analysis/findReflex2dGUI.h"
#include "shell/ShowOnTop.h"
#include "shell/ViewerServices.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/Reflex.h"
#include "support/SlowGnuplot.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/IndicateErrorPlotWidget.h"

namespace stacking {

// A window manager that has just started may take a while to map and expose the first windows it
// manages on a loaded machine: well beyond QTest's five seconds, far within the test's time.
constexpr int kExposeMilliseconds = 30000;

// gnuplot as the tilt-axis search needs it: each run draws its plot, 640 x 480 as the pbm
// terminal does, in a grey of its own; other scripts draw nothing.
class TiltPlotGnuplot : public GnuplotRunner {
public:
    int execute(const std::string& script) override
    {
        if (script == RotateTiltAxisWidget::kPlotScript) {
            QImage picture(640, 480, QImage::Format_RGB32);
            picture.fill(QColor(100 + 40 * runs, 100 + 40 * runs, 100 + 40 * runs));
            ++runs;
            picture.save(RotateTiltAxisWidget::kPlotPicture, "PPM");
        }
        return 0;
    }
    int runs = 0;
};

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
// around the window); an empty rectangle while it has not framed the window. Qt's own idea of the
// frame is lost for a while when a window is hidden and shown again at once.
QRect frameOf(QWidget* window)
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

// The frame lies within the screen's available area, once the window manager has framed it.
void expectFrameOnScreen(QWidget* window, const QRect& area, const std::string& what)
{
    ASSERT_NE(window, nullptr) << what;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kExposeMilliseconds)) << what;
    // The window manager frames the window a moment after it exposed it; on a loaded machine that
    // moment may last.
    (void)QTest::qWaitFor([window] { return !frameOf(window).isEmpty(); }, kExposeMilliseconds);
    QTest::qWait(200);
    const QRect frame = frameOf(window);
    ASSERT_FALSE(frame.isEmpty()) << what << ": framed by the window manager";
    EXPECT_TRUE(area.contains(frame)) << what << ": frame (" << frame.x() << ", " << frame.y() << ") " << frame.width()
                                      << " x " << frame.height() << " on a screen area of " << area.width() << " x "
                                      << area.height();
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR")) {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QString::fromLatin1(folder) + QStringLiteral("/window_%1x%2_%3.png")
                                                    .arg(screen.width())
                                                    .arg(screen.height())
                                                    .arg(QString::fromStdString(what).replace(' ', '_')));
    }
}

}  // namespace stacking

namespace stacking {

// The frame of a window in the main window's workspace, in screen coordinates.
QRect frameInWorkspace(QWidget* widget)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget()))
        widget = sub;
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Where the main window's first menu stands on the screen.
QRect firstMenuOf(QMainWindow* window)
{
    QMenuBar* bar = window->menuBar();
    const QRect entry = bar->actionGeometry(bar->actions().first());
    return QRect(bar->mapToGlobal(entry.topLeft()), entry.size());
}

// The main window as large as the screen lets it be, less a border of 75 pixels.
bool showLarge(QWidget* window, const QRect& area)
{
    window->resize(area.width() - 150, area.height() - 150);
    window->move(area.topLeft() + QPoint(75, 75));
    window->show();
    // A window manager that has just started may lose the request to map the first window on a
    // loaded machine (the window stays unmapped for good): asked again, it maps it.
    if (QTest::qWaitForWindowExposed(window, kExposeMilliseconds / 3))
        return true;
    window->hide();
    QTest::qWait(200);
    window->show();
    return QTest::qWaitForWindowExposed(window, kExposeMilliseconds);
}

// A click into the window where none of the program's other windows lies, as a user brings it
// forward. On a small screen the other windows may cover all of it: the user then chooses it from
// the window manager (a task bar, Alt+Tab), which activates and raises it as a click does. False
// when the window did not become the active one.
bool bringForward(QWidget* window)
{
    std::vector<QRect> covered;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window && widget->isVisible())
            covered.push_back(widget->frameGeometry());
    QPoint free;
    const QRect inner = window->geometry().adjusted(20, 80, -20, -20);
    for (int y = inner.bottom(); y > inner.top() && free.isNull(); y -= 10)
        for (int x = inner.left(); x < inner.right() && free.isNull(); x += 10)
            if (std::none_of(covered.begin(), covered.end(), [&](const QRect& r) { return r.contains(QPoint(x, y)); }))
                free = QPoint(x, y);
    if (free.isNull())
        xTool(QStringLiteral("xdotool"),
              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())});
    else
        xTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                          QString::number(free.x()), QString::number(free.y()),
                                          QStringLiteral("click"), QStringLiteral("1")});
    const bool active = QTest::qWaitForWindowActive(window, 3000);
    QTest::qWait(300);
    return active;
}

}  // namespace stacking

class GuiWindowStacking : public MainWindowWithData {
protected:
    static void SetUpTestSuite() { initSoQtForTests(); }
    // Made before the main window (the fixture makes it in SetUp) and gone after it.
    ProgramServices services;

    // The main window as large as the screen lets it be, with a tilt series, and the tilt-axis
    // dialog that "&Refine Tilt Axis" opens for it; null after a failure.
    RotateTiltAxisWidget* openTiltAxisDialog(const QRect& area)
    {
        if (!stacking::showLarge(window.get(), area)) {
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
};

TEST_F(GuiWindowStacking, SeparateWindowsStayAboveTheMainWindowAndOnTheScreen)
{
    stacking::TiltPlotGnuplot gnuplot;
    ScopedGnuplotRunner useGnuplot{&gnuplot};
    RunningWindowManager manager;
    if (!manager.running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs a window manager (openbox), xprop (x11-utils) and xdotool; install them";

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    RotateTiltAxisWidget* dialog = openTiltAxisDialog(area);
    ASSERT_NE(dialog, nullptr);

    // Two tilt-axis searches: one picture window, showing the second search's plot.
    for (int run = 0; run < 2; ++run) {
        for (const char* name : {"searchStart", "searchEnd", "searchStep"}) {
            auto* field = dialog->findChild<QLineEdit*>(name);
            ASSERT_NE(field, nullptr) << name;
            field->selectAll();
            QTest::keyClicks(field, std::string(name) == "searchEnd" ? "4" : std::string(name) == "searchStep" ? "2" : "-4");
        }
        prompts.expectMessage(QMessageBox::Information, "SearchTiltAxis Result");
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "START")
                button->click();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(gnuplot.runs, 2);
    const std::vector<QWidget*> pictures = stacking::shownWithTitle("tilt axis search results - gnuplot image");
    ASSERT_EQ(pictures.size(), 1u) << "one picture window for both searches";
    QWidget* picture = pictures.front();
    stacking::expectFrameOnScreen(picture, area, "tilt-axis picture");
    EXPECT_EQ(picture->grab().toImage().pixelColor(picture->rect().center()), QColor(140, 140, 140))
        << "the second search's plot";
    stacking::expectFrameOnScreen(dialog, area, "tilt-axis dialog");

    // The evaluation window, five pictures of 400 x 300 pixels in three rows, as the facade shows it.
    for (const char* name : IndicateErrorPlotWidget::pictureNames()) {
        QImage plot(640, 480, QImage::Format_RGB32);
        plot.fill(QColor(230, 240, 250));
        ASSERT_TRUE(plot.save(QString::fromLatin1(name)));
    }
    QPointer<QWidget> evaluation =
        ViewerServices::installed()->createIndicateErrorPlotWidget(window.get(), QStringLiteral("1:series"));
    ASSERT_TRUE(evaluation);
    showOnTop(evaluation);
    stacking::expectFrameOnScreen(evaluation, area, "evaluation window");

    // The list of conventional cells, opened from a difference-vector window of the program's hub.
    ClusterData clusters;
    clusters.addCluster({10, 0, 0});
    clusters.addCluster({0, 12, 0});
    clusters.addCluster({1, 1, 14});
    RegisteredDataSet dataSet(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run1.mrc"));
    window->windowHub()->AddVolume();
    UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    // In the main window's workspace, where the cell determination has the hub show it.
    auto* differenceVectors = new DiffVectorViewerWidget(window->windowHub(), dataSet.handle, &clusters.clusters, &cell,
                                                         &clusters.noise, nullptr);
    window->windowHub()->setDiffVecSpaceView(unsigned(dataSet.handle), differenceVectors);
    differenceVectors->showConventionalSetting();
    const std::vector<ConventionalCellWidget*> lists = stacking::shownWindows<ConventionalCellWidget>();
    ASSERT_EQ(lists.size(), 1u);
    QWidget* list = lists.front();
    stacking::expectFrameOnScreen(list, area, "list of conventional cells");

    // The 2D peak search and its result view.
    ASSERT_TRUE(activateForKeys(window.get()));
    triggerOffered(*window, "2D Peak Search");
    const std::vector<findReflex2dGUI*> tools = stacking::shownWindows<findReflex2dGUI>();
    ASSERT_EQ(tools.size(), 1u);
    stacking::expectFrameOnScreen(tools.front(), area, "2D peak search");
    QTest::mouseClick(tools.front()->findChild<QPushButton*>(), Qt::LeftButton);
    std::vector<ViewerWidget*> views = stacking::shownWindows<ViewerWidget>();
    ASSERT_EQ(views.size(), 1u);
    stacking::expectFrameOnScreen(views.front(), area, "reflection viewer");

    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromLatin1(folder) + QStringLiteral("/stacking_%1x%2_before_click.png")
                                              .arg(QGuiApplication::primaryScreen()->size().width())
                                              .arg(QGuiApplication::primaryScreen()->size().height()));

    // The window manager is told whose windows they are.
    const std::vector<std::pair<QWidget*, std::string>> kept = {
        {picture, "tilt-axis picture"}, {evaluation, "evaluation window"}, {list, "list of conventional cells"},
        {dialog, "tilt-axis dialog"}};
    // The picture is the tilt-axis dialog's, which is the main window's.
    for (const auto& [shown, what] : kept)
        EXPECT_EQ(transientForOf(shown), shown == picture ? dialog->winId() : window->winId()) << what;

    // A click into the main window, where none of the other windows lies, makes it the active one.
    EXPECT_TRUE(stacking::bringForward(window.get())) << "the click reached the main window";

    const std::vector<unsigned long> stack = stackingBottomToTop();
    const auto place = [&stack](QWidget* w) {
        return std::find(stack.begin(), stack.end(), (unsigned long)w->winId()) - stack.begin();
    };
    ASSERT_LT(std::size_t(place(window.get())), stack.size()) << "the main window is managed";
    for (const auto& [shown, what] : kept) {
        ASSERT_LT(std::size_t(place(shown)), stack.size()) << what << " is managed";
        EXPECT_GT(place(shown), place(window.get())) << what << " stays above the main window after the click";
    }
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromLatin1(folder) + QStringLiteral("/stacking_%1x%2_after_click.png")
                                              .arg(QGuiApplication::primaryScreen()->size().width())
                                              .arg(QGuiApplication::primaryScreen()->size().height()));

    // The evaluation window comes when gnuplot has drawn, maybe while the question about the HKL
    // file waits: the question stays in front of it.
    if (evaluation) {
        evaluation->hide();
        QMessageBox question(QMessageBox::Question, QStringLiteral("Error plots"),
                             QStringLiteral("Do you want to write hkl file?"), QMessageBox::Yes | QMessageBox::No,
                             window.get());
        question.setWindowModality(Qt::ApplicationModal);
        question.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&question, stacking::kExposeMilliseconds));
        showOnTop(evaluation);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(evaluation, stacking::kExposeMilliseconds));
        QTest::qWait(300);
        const std::vector<unsigned long> now = stackingBottomToTop();
        const auto at = [&now](QWidget* w) {
            return std::find(now.begin(), now.end(), (unsigned long)w->winId()) - now.begin();
        };
        ASSERT_LT(std::size_t(at(&question)), now.size()) << "the question is managed";
        EXPECT_GT(at(&question), at(evaluation)) << "the question stays in front of the evaluation window";
        question.close();
    }

    // Gone before the manager stops, as a user closes them.
    for (ViewerWidget* view : stacking::shownWindows<ViewerWidget>()) {
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->close();
    }
    window->windowHub()->deleteDiffVecSpaceView(unsigned(dataSet.handle));
    if (evaluation)
        evaluation->close();
    picture->close();
    dialog->close();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

namespace beside {

QRect frameOf(QWidget* window) { return window->frameGeometry(); }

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

std::string describe(const QRect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ") " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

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

void saveScreen(const QString& name)
{
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLatin1(folder) +
                                                             QStringLiteral("/%1_%2x%3.png")
                                                                 .arg(name)
                                                                 .arg(QGuiApplication::primaryScreen()->size().width())
                                                                 .arg(QGuiApplication::primaryScreen()->size().height()));
}

// START of a manual search from -4 to 4 degrees in steps of 2, typed as the user types them.
void startManualSearch(RotateTiltAxisWidget* dialog)
{
    for (const auto& [name, typed] : {std::pair{"searchStart", "-4"}, {"searchEnd", "4"}, {"searchStep", "2"}}) {
        auto* field = dialog->findChild<QLineEdit*>(name);
        ASSERT_NE(field, nullptr) << name;
        field->selectAll();
        QTest::keyClicks(field, typed);
    }
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == "START")
            button->click();
    QCoreApplication::processEvents();
}

}  // namespace beside

TEST_F(GuiWindowStacking, TheTiltAxisPictureIsSeenBesideItsDialogWhileTheResultBoxWaits)
{
    stacking::TiltPlotGnuplot gnuplot;
    ScopedGnuplotRunner useGnuplot{&gnuplot};
    RunningWindowManager manager;
    if (!manager.running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs a window manager (openbox), xprop (x11-utils) and xdotool; install them";

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    RotateTiltAxisWidget* dialog = openTiltAxisDialog(area);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, stacking::kExposeMilliseconds));

    // Two searches: the first opens the picture, the second shows its plot in the same window.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("search " + std::to_string(run + 1));
        QPointer<QWidget> picture;
        LiveMessageBox result("SearchTiltAxis Result", [&](QMessageBox& box) {
            const std::vector<QWidget*> pictures = stacking::shownWithTitle("tilt axis search results - gnuplot image");
            ASSERT_EQ(pictures.size(), 1u);
            picture = pictures.front();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(picture, stacking::kExposeMilliseconds));
            QTest::qWait(300);
            const QRect pictureFrame = beside::frameOf(picture), dialogFrame = beside::frameOf(dialog),
                        boxFrame = beside::frameOf(&box);
            SCOPED_TRACE("picture " + beside::describe(pictureFrame) + ", dialog " + beside::describe(dialogFrame) +
                         ", box " + beside::describe(boxFrame) + ", screen " + beside::describe(area));
            beside::saveScreen(QStringLiteral("tilt_axis_result_%1").arg(run + 1));
            for (const auto& [frame, what] : {std::pair{pictureFrame, "picture"}, std::pair{dialogFrame, "dialog"},
                                              std::pair{boxFrame, "result box"}})
                EXPECT_TRUE(area.contains(frame)) << what << " " << beside::describe(frame) << " on the screen "
                                                  << beside::describe(area);
            for (QWidget* covering : beside::windowsCovering(picture))
                ADD_FAILURE() << "the picture is covered by \"" << covering->windowTitle().toStdString() << "\" "
                              << beside::describe(covering->frameGeometry()) << "; the picture "
                              << beside::describe(pictureFrame);
            EXPECT_EQ(beside::pointsShowing(picture, QColor(100 + 40 * run, 100 + 40 * run, 100 + 40 * run)), 25)
                << "the plot is seen on the screen";
            // Where the screen has the room for both, the picture lies beside the dialog.
            if (area.width() >= dialogFrame.width() + pictureFrame.width()) {
                EXPECT_FALSE(pictureFrame.intersects(dialogFrame)) << "beside the dialog";
            }
        });
        beside::startManualSearch(dialog);
        EXPECT_EQ(result.shown, 1) << "the result box was shown";
        ASSERT_TRUE(picture);
        EXPECT_EQ(transientForOf(picture), dialog->winId()) << "a window of the dialog";
    }
    EXPECT_EQ(gnuplot.runs, 2);

    // START rotates to the angle found and ends the dialog's visible life; the plot stays open,
    // above the main window when the user clicks into that.
    const std::vector<QWidget*> pictures = stacking::shownWithTitle("tilt axis search results - gnuplot image");
    ASSERT_EQ(pictures.size(), 1u);
    QPointer<QWidget> picture = pictures.front();
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == "START")
            button->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(dialog->isVisible()) << "the series was rotated";
    ASSERT_TRUE(picture && picture->isVisible());
    ASSERT_TRUE(stacking::bringForward(window.get()));
    const std::vector<unsigned long> stack = stackingBottomToTop();
    const auto place = [&stack](QWidget* w) {
        return std::find(stack.begin(), stack.end(), (unsigned long)w->winId()) - stack.begin();
    };
    ASSERT_LT(std::size_t(place(picture)), stack.size()) << "the picture is managed";
    EXPECT_GT(place(picture), place(window.get())) << "the picture stays above the main window after the rotation";
    beside::saveScreen(QStringLiteral("tilt_axis_picture_after_rotation"));
    picture->close();
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

namespace beside {

// The data set's difference-vector viewer as a cell determination opens it: made by the program's
// analysis services and handed to the window hub, which replaces the data set's earlier viewer.
DiffVectorViewerWidget* openDifferenceVectors(UiInstanceHandler* hub, int handle, ClusterData& clusters)
{
    UnitCell cell = cellOf({DVec{10, 0, 0}, DVec{0, 12, 0}, DVec{1, 1, 14}});
    hub->deleteDiffVecSpaceView(unsigned(handle));
    AnalysisServices::DiffVectorViewer* made = AnalysisServices::installed()->createDiffVectorViewerWidget(
        hub, handle, &clusters.clusters, &cell, &clusters.noise, nullptr);
    if (!made)
        return nullptr;
    hub->setDiffVecSpaceView(unsigned(handle), made);
    return dynamic_cast<DiffVectorViewerWidget*>(made->widget());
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

}  // namespace beside

TEST_F(GuiWindowStacking, TheListOfConventionalCellsStaysAboveTheDifferenceVectorViewerAfterAClickIntoIt)
{
    RunningWindowManager manager;
    if (!manager.running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs a window manager (openbox), xprop (x11-utils) and xdotool; install them";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(stacking::showLarge(window.get(), area));

    ClusterData clusters;
    clusters.addCluster({10, 0, 0});
    clusters.addCluster({0, 12, 0});
    clusters.addCluster({1, 1, 14});
    RegisteredDataSet dataSet(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run1.mrc"));
    window->windowHub()->AddVolume();
    DiffVectorViewerWidget* viewer = beside::openDifferenceVectors(window->windowHub(), dataSet.handle, clusters);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->window(), window.get()) << "a window of the main window";
    QTest::qWait(300);

    viewer->showConventionalSetting();
    const std::vector<ConventionalCellWidget*> lists = stacking::shownWindows<ConventionalCellWidget>();
    ASSERT_EQ(lists.size(), 1u);
    QWidget* list = lists.front();
    EXPECT_EQ(list->parentWidget(), viewer) << "the list belongs to the viewer it came from";
    stacking::expectFrameOnScreen(list, area, "list of conventional cells over the viewer");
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
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 3000)) << "the click reached the main window";
    QTest::qWait(300);
    EXPECT_EQ(window->centralWorkspace()->activeSubWindow(), viewer->parentWidget()) << "the viewer is active";
    beside::saveScreen(QStringLiteral("conventional_list_after_click_into_viewer"));

    const std::vector<unsigned long> stack = stackingBottomToTop();
    const auto place = [&stack](QWidget* w) {
        return std::find(stack.begin(), stack.end(), (unsigned long)w->winId()) - stack.begin();
    };
    ASSERT_LT(std::size_t(place(list)), stack.size()) << "the list is managed";
    EXPECT_GT(place(list), place(window.get())) << "the list stays above the viewer's window after the click";
    for (QWidget* covering : beside::windowsCovering(list))
        ADD_FAILURE() << "the list is covered by \"" << covering->windowTitle().toStdString() << "\"";

    window->windowHub()->releaseVolume(unsigned(dataSet.handle));
    EXPECT_TRUE(stacking::shownWindows<ConventionalCellWidget>().empty()) << "the list went with its viewer";
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

TEST_F(GuiWindowStacking, TheDifferenceVectorViewerIsListedInTheWorkspaceMenuWithItsDataSet)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), stacking::kExposeMilliseconds));
    ClusterData clusters;
    clusters.addCluster({10, 0, 0});
    clusters.addCluster({0, 12, 0});
    clusters.addCluster({1, 1, 14});
    UiInstanceHandler* hub = window->windowHub();
    RegisteredDataSet first(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run1.mrc"));
    hub->AddVolume();
    RegisteredDataSet second(new ReflexVector(), 2.0e8f, QStringLiteral("/data/run2.mrc"));
    hub->AddVolume();
    const QString firstTitle = QStringLiteral("Difference Vector Space Viewer:%1:run1").arg(first.handle);
    const QString secondTitle = QStringLiteral("Difference Vector Space Viewer:%1:run2").arg(second.handle);

    // Two series, two viewers, told apart by their data sets, listed in the order they opened.
    QPointer<DiffVectorViewerWidget> one = beside::openDifferenceVectors(hub, first.handle, clusters);
    QPointer<DiffVectorViewerWidget> two = beside::openDifferenceVectors(hub, second.handle, clusters);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->windowTitle(), firstTitle);
    EXPECT_EQ(two->windowTitle(), secondTitle);
    EXPECT_EQ(beside::workspaceEntries(*window), QStringList({"&1 " + firstTitle, "&2 " + secondTitle}));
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
    QPointer<DiffVectorViewerWidget> again = beside::openDifferenceVectors(hub, first.handle, clusters);
    ASSERT_TRUE(again);
    EXPECT_TRUE(one.isNull());
    EXPECT_EQ(beside::workspaceEntries(*window), QStringList({"&1 " + secondTitle, "&2 " + firstTitle}));

    // Closed, it only hides, and the menu leaves it out.
    ASSERT_TRUE(again->parentWidget()->close());
    ASSERT_FALSE(again.isNull()) << "the hub owns it";
    EXPECT_TRUE(again->isHidden() || again->parentWidget()->isHidden());
    EXPECT_EQ(beside::workspaceEntries(*window), QStringList({"&1 " + secondTitle}));

    // Released with its data set.
    hub->releaseVolume(unsigned(second.handle));
    EXPECT_TRUE(two.isNull());
    EXPECT_TRUE(beside::workspaceEntries(*window).isEmpty());
    hub->releaseVolume(unsigned(first.handle));
    EXPECT_TRUE(again.isNull());
    EXPECT_EQ(prompts.pendingSteps(), 0u);
}

// The histogram, transfer-function, quality and slice-transfer windows of a 3D window open beside
// it, each clear of the one before, not centred on one point where each hides the last.
TEST_F(GuiWindowStacking, ToolWindowsOfThe3DWindowOpenBesideItEachClearOfTheLast)
{
    RunningWindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs a window manager (openbox) and xprop (x11-utils); install them";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(stacking::showLarge(window.get(), area));
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(
                  writeDataSet(*makeVolumeFile(48, 48, 48, 48 * 2.0f), data.file("volume.mrc")))),
              1);
    triggerOffered(*window, "&3D Viewer");
    const QList<AxisMainWindow*> axisWindows = window->findChildren<AxisMainWindow*>();
    ASSERT_EQ(axisWindows.size(), 1);
    AxisMainWindow* axisWindow = axisWindows.front();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(axisWindow, stacking::kExposeMilliseconds));
    const QRect served = stacking::frameInWorkspace(axisWindow);

    std::vector<std::pair<QWidget*, std::string>> tools;
    for (const char* text : {"Windowing", "Transfer", "Quality", "Slice Transfer"}) {
        QAction* action = nullptr;
        for (QAction* candidate : axisWindow->windowActions())
            if (candidate->text() == text)
                action = candidate;
        ASSERT_NE(action, nullptr) << text;
        QList<QWidget*> before;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                before << widget;
        action->trigger();
        QWidget* opened = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            for (QWidget* up = widget; up && !opened; up = up->parentWidget())
                if (up == axisWindow && widget->isVisible() && !before.contains(widget))
                    opened = widget;
        ASSERT_NE(opened, nullptr) << text << " opens a window";
        stacking::expectFrameOnScreen(opened, area, text);
        tools.emplace_back(opened, text);
    }

    for (std::size_t i = 0; i < tools.size(); ++i) {
        const QRect frame = stacking::frameOf(tools[i].first);
        // The 3D window's own title bar and menu stay in sight.
        EXPECT_FALSE(frame.contains(served.topLeft() + QPoint(10, 10)))
            << tools[i].second << " covers the top-left corner of the 3D window";
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(frame.contains(stacking::frameOf(tools[j].first).topLeft() + QPoint(2, 2)))
                << tools[i].second << " covers the title bar of " << tools[j].second;
    }
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromLatin1(folder) + QStringLiteral("/tools_%1x%2.png").arg(area.width()).arg(area.height()));
    for (auto it = tools.rbegin(); it != tools.rend(); ++it)
        it->first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The HKL comparison window and the 2D peak search's result view fit the screen with their title
// bars and controls; the result view opens beside the main window, clear of its menus.
TEST_F(GuiWindowStacking, ComparisonWindowAndReflexViewerFitTheScreenClearOfTheMenus)
{
    RunningWindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs a window manager (openbox) and xprop (x11-utils); install them";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(stacking::showLarge(window.get(), area));
    ASSERT_EQ(window->loadMRCFile(QString::fromStdString(writeCameraSeries(data.file("series.mrc"), 64, 5, 2.0e8f))),
              1);

    ASSERT_TRUE(activateForKeys(window.get()));
    triggerOffered(*window, "HKL Viewer");
    const std::vector<ViewerWidget*> comparisons = stacking::shownWindows<ViewerWidget>();
    ASSERT_EQ(comparisons.size(), 1u);
    ViewerWidget* comparison = comparisons.front();
    stacking::expectFrameOnScreen(comparison, area, "HKL comparison window");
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
    const std::vector<findReflex2dGUI*> tools = stacking::shownWindows<findReflex2dGUI>();
    ASSERT_EQ(tools.size(), 1u);
    QTest::mouseClick(tools.front()->findChild<QPushButton*>(), Qt::LeftButton);
    const std::vector<ViewerWidget*> views = stacking::shownWindows<ViewerWidget>();
    ASSERT_EQ(views.size(), 1u);
    stacking::expectFrameOnScreen(views.front(), area, "Reflex Viewer");
    EXPECT_FALSE(stacking::frameOf(views.front()).intersects(stacking::firstMenuOf(window.get())))
        << "the Reflex Viewer covers the main window's menus";
    if (const char* folder = std::getenv("KRV_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromLatin1(folder) +
            QStringLiteral("/reflex_viewer_%1x%2.png").arg(area.width()).arg(area.height()));
    for (ViewerWidget* view : stacking::shownWindows<ViewerWidget>())
        view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// gnuplot draws the evaluation of a data set that the user closes meanwhile: no evaluation window
// comes for it. The next data set's evaluation comes, named after it, whole on the screen.
TEST_F(GuiWindowStacking, NoEvaluationWindowForADataSetClosedWhileGnuplotDrew)
{
    RunningWindowManager manager;
    if (!manager.running())
        GTEST_SKIP() << "needs a window manager (openbox) and xprop (x11-utils); install them";
    SlowGnuplot slow;
    const ScopedGnuplotRunner useSlow(&slow);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(stacking::showLarge(window.get(), area));

    // A volume with a small cell and reflections on its lattice: indexing needs no preparation.
    const auto indexable = [&](const char* name) {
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
    };
    const auto shownEvaluations = [] { return stacking::shownWindows<IndicateErrorPlotWidget>(); };

    indexable("closed.mrc");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    window->CloseCurrentWithoutSavingPressed();
    deleteClosedWindows();
    QTest::qWait(SlowGnuplot::kMilliseconds + 500);
    EXPECT_TRUE(shownEvaluations().empty()) << "an evaluation window for a data set that is gone";
    EXPECT_EQ(slow.endedUnfinished, 5);

    const int kept = indexable("kept.mrc");
    prompts.expectMessage(QMessageBox::Question, "Error plots", QMessageBox::No);
    window->IndicateReflexesPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownEvaluations().empty(); }, 20000));
    IndicateErrorPlotWidget* evaluation = shownEvaluations().front();
    EXPECT_EQ(evaluation->windowTitle(), "Evaluation of indexation - " + registry->getVolumeName(kept));
    stacking::expectFrameOnScreen(evaluation, area, "evaluation of the kept data set");
    evaluation->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
