// Where the program's separate windows open: within the screen's available area with their frame,
// and a tool window beside the window it serves, each further one clear of those before.
#include "shell/ScreenGeometry.h"
#include "shell/WindowPlacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What openbox adds around a window: a border of one pixel and a title bar.
const QMargins kFrame(1, 22, 1, 1);
const QRect kLaptop(0, 0, 1024, 768);

std::string text(const QPoint& p)
{
    return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
}

std::string text(const QSize& s)
{
    return std::to_string(s.width()) + " x " + std::to_string(s.height());
}

}  // namespace

TEST(PlacementWithinArea, TheFrameMovesIntoTheAreaAndTheSizeIsLimitedToIt)
{
    const struct {
        const char* what;
        QRect area;
        QSize size, minimum;
        QPoint frameTopLeft;
        QSize placedSize;
        QPoint placedAt;
    } cases[] = {
        {"fits: stays", kLaptop, {400, 300}, {0, 0}, {100, 100}, {400, 300}, {100, 100}},
        {"below the bottom: moved up", kLaptop, {400, 300}, {0, 0}, {100, 600}, {400, 300}, {100, 768 - 323}},
        {"above the top: moved down", kLaptop, {400, 300}, {0, 0}, {100, -50}, {400, 300}, {100, 0}},
        {"beyond the right edge: moved left", kLaptop, {400, 300}, {0, 0}, {900, 100}, {400, 300}, {1024 - 402, 100}},
        {"beyond the left edge: moved right", kLaptop, {400, 300}, {0, 0}, {-30, 100}, {400, 300}, {0, 100}},
        {"larger than the screen: made as large as the room", kLaptop, {1200, 934}, {200, 150}, {40, 40},
         {1022, 745}, {0, 0}},
        {"minimum larger than the screen: the title bar stays on it", kLaptop, {900, 900}, {900, 900}, {60, 200},
         {900, 900}, {60, 0}},
        {"a panel at the top: below it", QRect(0, 30, 1366, 738), {900, 900}, {320, 240}, {10, 0}, {900, 715},
         {10, 30}},
        {"a panel at the bottom: above it", QRect(0, 0, 1366, 720), {600, 400}, {0, 0}, {10, 500}, {600, 400},
         {10, 720 - 423}},
    };
    for (const auto& c : cases) {
        const ScreenPlacement placed = placementWithinArea(c.area, kFrame, c.size, c.minimum, c.frameTopLeft);
        EXPECT_EQ(placed.size, c.placedSize) << c.what << ": " << text(placed.size);
        EXPECT_EQ(placed.frameTopLeft, c.placedAt) << c.what << ": " << text(placed.frameTopLeft);
    }
}

// The real window on the test's screen: one asking for more than the screen has gets the screen.
TEST(PlacementWithinArea, AWindowLargerThanTheScreenGetsTheScreen)
{
    QWidget window;
    window.setMinimumSize(100, 100);
    window.resize(5000, 5000);
    window.move(-300, 4000);
    placeWithinScreen(&window);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry())) << text(window.pos()) << " " << text(window.size());
    EXPECT_EQ(window.size(), area.size());
}

TEST(FrameBeside, RightLeftBelowAboveThenPastWindowsPlacedBefore)
{
    const QRect area(0, 0, 1280, 1024);
    const QSize tool(300, 200);
    const QRect centredMain(75, 75, 1130, 874);
    const struct {
        const char* what;
        QRect served;
        QSize frame;
        std::vector<QRect> taken;
        QRect last;
        QPoint at;
    } cases[] = {
        {"room on the right", {100, 100, 500, 400}, tool, {}, {}, {600, 100}},
        {"room on the left only", {900, 100, 380, 400}, tool, {}, {}, {600, 100}},
        {"room below only", {100, 100, 1080, 400}, tool, {}, {}, {100, 500}},
        {"room above only", {100, 700, 1080, 324}, tool, {}, {}, {100, 500}},
        {"low on the screen: level with its bottom", {100, 900, 400, 100}, tool, {}, {}, {500, 824}},
        {"the place on the right taken: below it", {100, 100, 500, 400}, tool, {{600, 100, 300, 200}}, {}, {600, 300}},
        {"the right side full: the left", {300, 100, 500, 400}, tool, {{800, 0, 300, 1024}}, {}, {0, 100}},
        {"a taken place below on the only side: right of it", {100, 100, 1080, 400}, tool, {{100, 500, 250, 200}},
         {}, {350, 500}},
        {"no room anywhere: offset from the last", centredMain, {600, 600}, {{680, 75, 600, 600}},
         {680, 75, 600, 600}, {680, 107}},
        {"no room anywhere and none before: at the right edge, clear of the menus", centredMain, {600, 600}, {}, {},
         {680, 75}},
        {"no room anywhere, less covered below", {0, 0, 1280, 700}, {600, 600}, {}, {}, {0, 424}},
        {"no room anywhere, the left edge freer: still the right", {74, 75, 1132, 900}, {602, 625}, {}, {},
         {678, 75}},
        {"room on both sides: the right", {400, 100, 400, 400}, tool, {}, {}, {800, 100}},
        {"room on the right exactly its width: the right", {100, 100, 880, 400}, tool, {}, {}, {980, 100}},
        {"room on the left exactly its width, one short on the right: the left", {300, 100, 681, 400}, tool, {}, {},
         {0, 100}},
        {"no room anywhere, a tie: the right", {0, 0, 1280, 1024}, {600, 600}, {}, {}, {680, 0}},
        {"no room anywhere, the last at the bottom: above it, its title bar in sight", {100, 300, 1080, 600},
         {500, 500}, {{100, 524, 500, 500}}, {100, 524, 500, 500}, {132, 24}},
        {"no room anywhere, nor above the last: as high as the area lets it", {100, 300, 1080, 600}, {600, 600},
         {{100, 424, 600, 600}}, {100, 424, 600, 600}, {132, 0}},
    };
    for (const auto& c : cases) {
        const QPoint at = frameBeside(area, c.frame, c.served, c.taken, c.last);
        EXPECT_EQ(at, c.at) << c.what << ": " << text(at);
        EXPECT_TRUE(area.contains(QRect(at, c.frame))) << c.what;
    }
}

// A window to stand beside another (the lattice grid beside its difference-vector viewer): as large
// as it asks where a side has the room, else as large as the side with the most room lets it,
// though not below its minimum.
TEST(SizeForRoomBeside, AsWantedWhereASideHasTheRoomElseTheRoomOfTheBestSide)
{
    const QRect area(0, 0, 1366, 768);
    const QMargins frame(1, 24, 1, 1);
    const QSize wanted(976, 625), minimum(480, 360);
    const struct {
        const char* what;
        QRect served;
        QSize size;
    } cases[] = {
        {"room on the right for all of it", {0, 0, 300, 500}, wanted},
        {"less room on the right: as wide as that, as high as asked", {0, 0, 700, 500}, {664, 625}},
        {"the left side has more room", {800, 0, 566, 500}, {798, 625}},
        {"room below only: as high as that", {0, 0, 1366, 300}, {976, 443}},
        {"no side has the minimum: the minimum, over as little of it as can be", {200, 150, 1000, 500}, minimum},
        {"the right side exactly the minimum", {0, 0, 1366 - 482, 500}, {480, 625}},
    };
    for (const auto& c : cases) {
        const QSize size = sizeForRoomBeside(area, frame, wanted, minimum, c.served);
        EXPECT_EQ(size, c.size) << c.what << ": " << size.width() << " x " << size.height();
    }
}

// Beside a dialog whose questions come over it, and below it: left or right only; where neither
// side has the room, over the dialog's edge on the side with more, and the dialog, not yet shown,
// makes room as far as the screen lets it.
TEST(FrameBeside, LeftOrRightOnlyAndTheRoomTheNeighbourMakes)
{
    const QRect area(0, 0, 1024, 768);
    const QSize picture(642, 503);
    const struct {
        const char* what;
        QRect neighbour;
        QPoint at;
        int shift;
    } cases[] = {
        {"room on both sides: the right", {100, 50, 200, 300}, {300, 50}, 0},
        {"room on the right exactly its width: the right", {0, 50, 382, 300}, {382, 50}, 0},
        {"room on the left exactly its width: the left", {642, 50, 300, 300}, {0, 50}, 0},
        {"room below only: not below, over the edge with more room", {100, 0, 700, 200}, {382, 0}, -100},
        {"no room, more on the left: over the left edge", {400, 100, 600, 300}, {0, 100}, 24},
        {"no room, a tie: the right", {212, 100, 600, 300}, {382, 100}, -212},
        {"a neighbour wider than the screen leaves: moved as far as it can", {10, 10, 1004, 300}, {382, 10}, -10},
    };
    for (const auto& c : cases) {
        const QPoint at = frameBeside(area, picture, c.neighbour, {}, {}, BesideSides::LeftOrRight);
        EXPECT_EQ(at, c.at) << c.what << ": " << text(at);
        EXPECT_EQ(shiftForRoomBeside(area, picture.width(), c.neighbour), c.shift) << c.what;
    }
}

// A window that must leave the main window's title bar, menus and tool bars free: where it is when
// clear, else below them whole, else beside the main window whole, else below them made smaller.
TEST(PlacementClearOf, TheMainWindowsMenusStayFree)
{
    const QSize evaluation(830, 768), least(420, 470);
    const struct {
        const char* what;
        QRect area;
        QRect menus;
        QPoint from;
        QSize size;
        QPoint at;
    } cases[] = {
        {"clear already: stays", {0, 0, 1600, 1200}, {75, 75, 1450, 80}, {200, 300}, evaluation, {200, 300}},
        {"over the menus, room below whole: moved below", {0, 0, 1600, 1200}, {75, 75, 1450, 80}, {200, 100},
         evaluation, {200, 155}},
        {"no room below whole, room beside the main window", {0, 0, 1920, 1080}, {0, 0, 1000, 350}, {100, 0},
         evaluation, {1000, 0}},
        {"a laptop screen: below the menus, smaller", {0, 0, 1024, 768}, {0, 0, 1024, 82}, {97, 0}, {830, 663},
         {97, 82}},
        {"a laptop screen at its least: the title bar stays below the menus", {0, 0, 1024, 500}, {0, 0, 1024, 82},
         {0, 0}, {830, 470}, {0, 82}},
    };
    for (const auto& c : cases) {
        const ScreenPlacement placed = placementClearOf(c.area, kFrame, evaluation, least, c.from, c.menus);
        EXPECT_EQ(placed.frameTopLeft, c.at) << c.what << ": " << text(placed.frameTopLeft);
        EXPECT_EQ(placed.size, c.size) << c.what << ": " << text(placed.size);
        if (c.area.height() - c.menus.height() >= least.height() + kFrame.top() + kFrame.bottom()) {
            EXPECT_FALSE(QRect(placed.frameTopLeft, placed.size.grownBy(kFrame)).intersects(c.menus)) << c.what;
        }
    }
}

// Where no side of the served window has the room: the place that covers the fewest of what the
// user needs next, then the least of the served window, then the nearest one.
TEST(FrameCoveringFewest, FewestNeededThenLeastOfTheServedWindowThenNearest)
{
    const QSize grid(482, 385);
    const QRect menus(75, 75, 876, 82), viewer(362, 157, 588, 438), viewerTitle(362, 157, 588, 25);
    const struct {
        const char* what;
        std::vector<QRect> needed;
        QPoint preferred;
        QPoint expected;
    } cases[] = {
        // Against the left edge it covers less of the viewer than below the viewer's left edge,
        // and leaves the right of the screen to the next grid.
        {"the first grid against the screen's edge", {menus, viewerTitle}, {362, 383}, {0, 383}},
        {"a second grid beside the first", {menus, viewerTitle, QRect(0, 383, 482, 385)}, {362, 383}, {542, 383}},
        // Three grids cannot all stand apart below the menus: the third covers one of them only,
        // not the menus or the viewer's title bar as well.
        {"a third where none is free",
         {menus, viewerTitle, QRect(542, 383, 482, 385), QRect(0, 383, 482, 385)},
         {362, 383},
         {0, 383}},
        {"a preferred place clear of the viewer stays", {menus, viewerTitle}, {0, 600}, {0, 383}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint placed = frameCoveringFewest(kLaptop, grid, c.needed, viewer, c.preferred);
        const QRect frame(placed, grid);
        int covered = 0;
        for (const QRect& r : c.needed)
            covered += frame.intersects(r) ? 1 : 0;
        const QRect expectedFrame(c.expected, grid);
        int coveredThere = 0;
        for (const QRect& r : c.needed)
            coveredThere += expectedFrame.intersects(r) ? 1 : 0;
        EXPECT_EQ(covered, coveredThere) << text(placed) << " for " << text(c.expected);
        EXPECT_TRUE(kLaptop.contains(frame)) << text(placed);
        EXPECT_EQ(placed, c.expected) << text(placed);
    }
}

// The main window's log is kept in sight after what is needed next: a list of cells of 763 x 103
// beside a viewer with the log below it takes a place clear of the log where the screen has one,
// and where it must cover either its viewer or the log, as little of the viewer as it can.
TEST(FrameCoveringFewest, TheLogStaysInSightBeforeTheServedWindow)
{
    const QSize list(763, 103);
    const QRect menus(75, 75, 876, 82), viewer(362, 157, 588, 438), log(76, 601, 874, 90);
    const struct {
        const char* what;
        QRect area;
        QPoint preferred;
        QPoint expected;
    } cases[] = {
        {"room below the log", {0, 0, 1280, 1024}, {362, 595}, {362, 691}},
        {"no room: over the viewer's lower edge, not over the log", kLaptop, {362, 595}, {0, 498}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint placed = frameCoveringFewest(c.area, list, {menus}, viewer, c.preferred, {log});
        EXPECT_EQ(placed, c.expected) << text(placed);
        EXPECT_FALSE(QRect(placed, list).intersects(menus)) << text(placed);
    }
}
