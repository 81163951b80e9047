// A window placed beside the window that asks about it, tool windows beside the window they
// serve, and a window moved off one that must stay seen, on the bare X server of the tests (no window manager: a frame is the window itself).
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/ShowOnTop.h"
#include "shell/WindowPlacer.h"

namespace {

std::string text(const QRect& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ") " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// A shown window at the place, as the window manager-less server puts it.
void showAt(QWidget& window, const QRect& place)
{
    window.setGeometry(place);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

}  // namespace

TEST(WindowsBeside, TheWindowGoesWhereTheScreenHasTheRoomOrTheNeighbourMakesIt)
{
    const QRect area = screenArea();
    const QSize windowSize(area.width() / 4, area.height() / 4);
    struct Case {
        const char* what;
        QRect neighbour;       // where the neighbour stands
        bool hiddenFirst;      // the neighbour is hidden and made room beside before it shows
        QRect neighbourAfter;  // where it stands then
        QPoint window;         // where the window goes
    };
    const int w = windowSize.width();
    const int half = area.width() / 2;
    const QRect atLeft(area.left() + 10, area.top() + 20, half, area.height() / 2);
    const QRect atRight(area.right() + 1 - 10 - half, area.top() + 20, half, area.height() / 2);
    // Neither side has the room, both together have.
    const QRect middle(area.left() + w / 2, area.top() + 20, area.width() - w - 20, area.height() / 2);
    // Wider than the screen leaves beside it.
    const QRect wide(area.left() + 50, area.top() + 20, area.width() - w / 2, area.height() / 2);
    const Case cases[] = {
        {"room on the right", atLeft, false, atLeft, {atLeft.right() + 1, atLeft.top()}},
        {"room on the left only", atRight, false, atRight, {atRight.left() - w, atRight.top()}},
        {"made room for, on the side with more and up to the top", middle, true,
         middle.translated(-(w / 2 - 20), area.top() - middle.top()), {area.right() + 1 - w, area.top()}},
        {"no room for both: over the neighbour's far edge, on the screen, at its top", wide, true,
         wide.translated(area.left() - wide.left(), area.top() - wide.top()), {area.right() + 1 - w, area.top()}},
        {"not made room for: over the neighbour's edge, on the screen", middle, false, middle,
         {area.right() + 1 - w, middle.top()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget neighbour;
        QWidget window(&neighbour, Qt::Dialog);
        window.resize(windowSize);
        if (c.hiddenFirst) {
            neighbour.setGeometry(c.neighbour);
            makeRoomBeside(&neighbour, &window);
            showAt(neighbour, QRect(neighbour.pos(), c.neighbour.size()));
        } else {
            showAt(neighbour, c.neighbour);
        }
        EXPECT_EQ(neighbour.frameGeometry(), c.neighbourAfter) << text(neighbour.frameGeometry());
        placeBeside(&window, &neighbour);
        EXPECT_EQ(window.pos(), c.window) << text(window.frameGeometry());
        EXPECT_EQ(window.size(), windowSize);
        EXPECT_TRUE(area.contains(QRect(window.pos(), window.size()))) << text(window.frameGeometry());
    }
}

TEST(WindowsBeside, AShownNeighbourIsNotMovedAndWithoutOneTheWindowIsPlacedOnTheScreen)
{
    const QRect area = screenArea();
    QWidget neighbour;
    const QRect middle(area.left() + 100, area.top() + 20, area.width() - 200, area.height() / 2);
    showAt(neighbour, middle);
    QWidget window(&neighbour, Qt::Dialog);
    window.resize(300, 200);
    makeRoomBeside(&neighbour, &window);
    EXPECT_EQ(neighbour.geometry(), middle) << "a neighbour on the screen stays where the user has it";

    neighbour.hide();
    placeBeside(&window, &neighbour);
    EXPECT_TRUE(area.contains(QRect(window.pos(), window.size())));
}

TEST(WindowsBeside, AWindowComesOffTheOneThatMustStaySeenToTheNearestFreePlace)
{
    const QRect area = screenArea();
    QWidget seen;
    const QRect seenPlace(area.right() + 1 - area.width() / 2, area.top(), area.width() / 2, area.height() / 2);
    showAt(seen, seenPlace);
    const QSize boxSize(area.width() / 5, area.height() / 5);
    struct Case {
        const char* what;
        QPoint from;
        QPoint to;
    };
    const Case cases[] = {
        {"clear already: stays", {area.left(), area.bottom() + 1 - boxSize.height()},
         {area.left(), area.bottom() + 1 - boxSize.height()}},
        {"over its left edge: to the left", {seenPlace.left() - boxSize.width() / 2, seenPlace.top() + 10},
         {seenPlace.left() - boxSize.width(), seenPlace.top() + 10}},
        {"deep inside, near its bottom: below", {seenPlace.left() + 200, seenPlace.bottom() - boxSize.height() / 2},
         {seenPlace.left() + 200, seenPlace.bottom() + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget box;
        box.resize(boxSize);
        box.move(c.from);
        moveClearOf(&box, &seen);
        EXPECT_EQ(box.pos(), c.to);
        EXPECT_FALSE(QRect(box.pos(), box.size()).intersects(seenPlace));
        // Shown, it is moved by its inside, to the same place.
        box.move(c.from);
        showAt(box, QRect(c.from, boxSize));
        moveClearOf(&box, &seen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.geometry().topLeft() == c.to; }, 2000))
            << text(box.geometry());
    }
}

namespace {

// Tool windows shown beside the window they serve, as a 3D window shows its histogram, quality
// and transfer windows: the served window on the left of the screen, each tool a fifth of it.
class ToolWindowsBeside : public ::testing::Test {
protected:
    const QRect area = screenArea();
    const QSize toolSize{area.width() / 5, area.height() / 5};
    const QRect servedPlace{area.left() + 10, area.top() + 20, area.width() / 3, area.height() / 2};

    // A tool window shown beside `served`; it lives as long as the fixture.
    QWidget* showTool(QWidget* served)
    {
        tools.push_back(std::make_unique<QWidget>());
        QWidget* tool = tools.back().get();
        tool->resize(toolSize);
        showBeside(tool, served);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tool));
        return tool;
    }
    std::vector<std::unique_ptr<QWidget>> tools;
};

}  // namespace

TEST_F(ToolWindowsBeside, EachFurtherToolGoesBesideTheServedWindowClearOfTheOnesBefore)
{
    QWidget served;
    showAt(served, servedPlace);
    const QWidget* first = showTool(&served);
    EXPECT_EQ(first->pos(), QPoint(servedPlace.right() + 1, servedPlace.top())) << "on the right, where it has room";
    const QWidget* second = showTool(&served);
    EXPECT_EQ(second->pos(), QPoint(servedPlace.right() + 1, servedPlace.top() + toolSize.height()))
        << "below the first on the same side: " << text(second->geometry());
}

// Two 3D windows a few pixels apart in the workspace: the tools of the second do not come over
// those of the first, but past them.
TEST_F(ToolWindowsBeside, ToolsOfAnotherWindowAreNotCovered)
{
    QWidget served, other;
    showAt(served, servedPlace);
    // Another window whose tool comes to the very place on the right of the served window.
    showAt(other, QRect(servedPlace.right() + 1 - 50, servedPlace.top(), 50, 50));
    const QWidget* othersTool = showTool(&other);
    ASSERT_EQ(othersTool->pos(), QPoint(servedPlace.right() + 1, servedPlace.top()));
    const QWidget* tool = showTool(&served);
    EXPECT_EQ(tool->pos(), QPoint(servedPlace.right() + 1, servedPlace.top() + toolSize.height()))
        << "below the other's tool: " << text(tool->geometry());
}

// A tool the user closed leaves its place free for the next one.
TEST_F(ToolWindowsBeside, AClosedToolTakesNoPlace)
{
    QWidget served;
    showAt(served, servedPlace);
    QWidget* closed = showTool(&served);
    const QPoint first = closed->pos();
    closed->close();
    const QWidget* next = showTool(&served);
    EXPECT_EQ(next->pos(), first) << text(next->geometry());
}

TEST_F(ToolWindowsBeside, AToolTheUserMovedStaysThereWhenShownAgain)
{
    QWidget served;
    showAt(served, servedPlace);
    QWidget* tool = showTool(&served);
    const QPoint userPlace(area.right() - toolSize.width() - 5, area.bottom() - toolSize.height() - 5);
    tool->move(userPlace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool->pos() == userPlace; }, 2000));
    tool->hide();
    showBeside(tool, &served);
    EXPECT_EQ(tool->pos(), userPlace) << text(tool->geometry());
}

TEST_F(ToolWindowsBeside, WithoutRoomTheSecondToolLeavesTheFirstsTitleInSight)
{
    QWidget served;
    showAt(served, area.adjusted(20, 20, -20, -20));
    const QWidget* first = showTool(&served);
    const QWidget* second = showTool(&served);
    EXPECT_NE(second->pos(), first->pos()) << "exactly on top of the first";
    EXPECT_FALSE(second->geometry().contains(first->pos() + QPoint(2, 2))) << text(second->geometry());
}

TEST_F(ToolWindowsBeside, AWindowInAWorkspaceIsServedByItsSubWindowsFrame)
{
    QMainWindow mainWindow;
    auto* workspace = new QMdiArea(&mainWindow);
    mainWindow.setCentralWidget(workspace);
    auto* served = new QWidget;
    QMdiSubWindow* frame = workspace->addSubWindow(served);
    frame->setGeometry(0, 0, servedPlace.width(), servedPlace.height());
    showAt(mainWindow, QRect(servedPlace.topLeft(), servedPlace.size() + QSize(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(served));
    const QRect frameOnScreen(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    ASSERT_NE(frameOnScreen.right(), served->mapToGlobal(QPoint(served->width() - 1, 0)).x())
        << "the sub-window draws a border";
    const QWidget* tool = showTool(served);
    EXPECT_EQ(tool->pos(), QPoint(frameOnScreen.right() + 1, frameOnScreen.top())) << text(tool->geometry());
}
