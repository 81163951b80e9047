// Where a window's frame goes on the screen: pure decisions on rectangles, without a window.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// A window's size and the top-left corner of its frame (what the window manager adds around it).
struct ScreenPlacement {
    QSize size;
    QPoint frameTopLeft;
};

// The corner that puts a frame of frameSize within `area`, as near to frameTopLeft as it allows;
// where the frame is larger than the area, its left and top edges stay on it: the title bar with
// the window's menu and close button.
QPoint clampedInto(const QPoint& frameTopLeft, const QSize& frameSize, const QRect& area);

// The size and place that keep the frame of a window (the window grown by `frame`) within `area`:
// the size is bounded by the room the area leaves, though not below `minimum`, and the frame is
// moved into the area from `frameTopLeft`.
ScreenPlacement placementWithinArea(const QRect& area, const QMargins& frame, const QSize& size,
                                    const QSize& minimum, const QPoint& frameTopLeft);

// The sides of a window that another may be placed on: left or right only where what comes over
// the window later (a question about it) needs the room below; else all four.
enum class BesideSides { LeftOrRight, AllAround };

// The one rule for a window beside another. The top-left corner for a frame of frameSize beside
// the frame `served` within `area`: right of it, else left (else below, else above, for all
// around), on the first side with room for it whole and clear of `taken` (the frames of windows
// placed beside the same window before), slid along that side past them. Where no side has room:
// offset from `last` (the frame placed last; none when null) down and right, below its title bar,
// or, where the area's bottom leaves no room for that, above it (as high as the area lets it) with
// the same offset to the right; else against the area's right edge
// or the other edge allowed (the left one, or the bottom one), whichever covers less of `served`,
// the right one at a tie: the served window's title bar and menus, at its top left, stay in sight.
QPoint frameBeside(const QRect& area, const QSize& frameSize, const QRect& served, const std::vector<QRect>& taken,
                   const QRect& last, BesideSides sides = BesideSides::AllAround);

// The size for a window (the window grown by `frame` is its frame) that is to stand beside the
// frame `served` within `area`: `wanted` where a side has the room for it; else made as small as
// the side with the most room of its size lets it, left or right (the area's height) or above or
// below (its width), though not below `minimum`; `minimum` where no side has the room for that,
// the window then covering as little of `served` as it can.
QSize sizeForRoomBeside(const QRect& area, const QMargins& frame, const QSize& wanted, const QSize& minimum,
                        const QRect& served);

// How far a neighbour, not yet shown, moves sideways (negative: to the left) so that a frame of
// frameWidth finds room beside it on the side frameBeside would choose: none where a side has
// the room already, else as much as is missing on the side with more room, as far as the other
// side lets it.
int shiftForRoomBeside(const QRect& area, int frameWidth, const QRect& neighbourFrame);

// The nearest corner for a frame of frameSize, from frameTopLeft, within `area` and clear of
// `keep`: left of, right of, above or below it. frameTopLeft (brought into the area) where the
// frame is clear already or no place is.
QPoint frameClearOf(const QRect& area, const QSize& frameSize, const QPoint& frameTopLeft, const QRect& keep);

// The size and place of a window within `area` whose frame must leave `keep` free (the main
// window's title bar, menus and tool bars): where it is, where that is clear; else moved below
// `keep` where it has the room there whole; else beside `keep`, right or left, where it fits
// whole; else below `keep`, made as small as the room there, though not below `minimum`.
ScreenPlacement placementClearOf(const QRect& area, const QMargins& frame, const QSize& size, const QSize& minimum,
                                 const QPoint& frameTopLeft, const QRect& keep);

// The top-left corner for a frame of frameSize within `area` that covers the fewest of `needed`
// (what the user needs next in sight: menus, title bars, windows of the same kind); among those,
// the one that covers the fewest of `lesser` (what is to stay in sight after them: the log), then
// least of `served`, and then lies nearest `preferred`. The
// places tried are `preferred` and the frame put against the edges of the area, of `served` and of
// each of `needed` and `lesser`.
QPoint frameCoveringFewest(const QRect& area, const QSize& frameSize, const std::vector<QRect>& needed,
                           const QRect& served, const QPoint& preferred, const std::vector<QRect>& lesser = {});
