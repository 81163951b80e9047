/*
 * Computes places and sizes for window frames from rectangles alone, keeping no state between
 * calls. Windows are measured by their frame, the size grown by its margins, and most results pass
 * through a clamp that keeps the corner in the area. QRect's right() and bottom() are the last
 * pixels inside, so the code adds 1 to reach the first pixel beyond, and frames that merely touch
 * do not intersect. The searches try candidates in a fixed order, and the earlier one wins a tie.
 */
#include "shell/ScreenGeometry.h"

#include <algorithm>
#include <tuple>

QPoint clampedInto(const QPoint& frameTopLeft, const QSize& frameSize, const QRect& area)
{
    // The outer max is applied last, so left and top win when the frame is too large. In an area
    // from 0 to 999, a frame 300 wide at x = 900 is capped to 700; one 1200 wide gives -200,
    // raised to 0.
    return QPoint(std::max(area.left(), std::min(frameTopLeft.x(), area.right() + 1 - frameSize.width())),
                  std::max(area.top(), std::min(frameTopLeft.y(), area.bottom() + 1 - frameSize.height())));
}

ScreenPlacement placementWithinArea(const QRect& area, const QMargins& frame, const QSize& size,
                                    const QSize& minimum, const QPoint& frameTopLeft)
{
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    // The order matters: expandedTo comes last so that the minimum wins over the room, even if the
    // frame then exceeds the area.
    const QSize placedSize = size.boundedTo(room).expandedTo(minimum);
    return {placedSize, clampedInto(frameTopLeft, placedSize.grownBy(frame), area)};
}

QPoint frameBeside(const QRect& area, const QSize& frameSize, const QRect& served, const std::vector<QRect>& taken,
                   const QRect& last, BesideSides sides)
{
    const auto clampX = [&](int x) { return std::max(area.left(), std::min(x, area.right() + 1 - frameSize.width())); };
    const auto clampY = [&](int y) { return std::max(area.top(), std::min(y, area.bottom() + 1 - frameSize.height())); };
    const auto takenBy = [&taken](const QRect& frame) {
        return std::find_if(taken.begin(), taken.end(), [&frame](const QRect& t) { return t.intersects(frame); });
    };
    // Along a side, from the served window's top (or left) edge on, past each window already there.
    const auto freeAlong = [&](QPoint at, bool downwards, QPoint* found) {
        // Each turn jumps just past the window that was hit. As that window intersected the frame,
        // the corner moves strictly forward, so the loop ends at a gap or at the area's edge. The
        // search through taken restarts each time, so its order need not follow the screen.
        for (;;) {
            const QRect frame(at, frameSize);
            if (!area.contains(frame))
                return false;
            const auto hit = takenBy(frame);
            if (hit == taken.end()) {
                *found = at;
                return true;
            }
            if (downwards)
                at.setY(hit->bottom() + 1);
            else
                at.setX(hit->right() + 1);
        }
    };
    QPoint found;
    // x is left unclamped on purpose: a side that is too narrow fails the contains test instead of
    // being pushed back over served. With served ending at 799 and the area at 1199, a frame 300
    // wide fits at 800, while one 500 wide would end at 1299 and the left side is tried.
    for (int x : {served.right() + 1, served.left() - frameSize.width()})
        if (freeAlong(QPoint(x, clampY(served.top())), true, &found))
            return found;
    if (sides == BesideSides::AllAround)
        for (int y : {served.bottom() + 1, served.top() - frameSize.height()})
            if (freeAlong(QPoint(clampX(served.left()), y), false, &found))
                return found;
    // A title bar's height and a bit: the last window's title stays in sight.
    constexpr int kCascade = 32;
    if (!last.isNull()) {
        // For example, with the area's bottom at 999, a frame 400 high and last.top() at 580, the
        // wanted 612 is clamped to 600. That is less than 612, so the frame goes above instead, at
        // 580 - 400 = 180.
        const QPoint below(clampX(last.left() + kCascade), clampY(last.top() + kCascade));
        if (below.y() >= last.top() + kCascade)
            return below;
        // Pulled back onto the last window's title bar by the area's bottom: above the last window
        // instead, where its title bar shows below this one, or as high as the area lets it.
        return QPoint(below.x(), clampY(last.top() - frameSize.height()));
    }
    // Over the served window's right part, or the other part allowed, whichever it covers less
    // of: its title, menus and the start of its rows stay in sight.
    const QPoint right(clampX(area.right() + 1 - frameSize.width()), clampY(served.top()));
    const QPoint other = sides == BesideSides::AllAround
                             ? QPoint(clampX(served.left()), clampY(area.bottom() + 1 - frameSize.height()))
                             : QPoint(area.left(), clampY(served.top()));
    const auto covered = [&](const QPoint& at) {
        const QRect common = QRect(at, frameSize).intersected(served);
        // Without overlap the intersection is a null rectangle of width and height 0, which counts
        // as nothing covered.
        return qint64(common.width()) * common.height();
    };
    return covered(other) < covered(right) ? other : right;
}

QSize sizeForRoomBeside(const QRect& area, const QMargins& frame, const QSize& wanted, const QSize& minimum,
                        const QRect& served)
{
    const int frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
    // The difference of two inclusive edges is the count of free pixels between them: 1199 - 799 =
    // 400, which leaves 384 for the window if the frame takes 16.
    const int sideWidth = std::max(area.right() - served.right(), served.left() - area.left()) - frameWidth;
    const int endHeight = std::max(area.bottom() - served.bottom(), served.top() - area.top()) - frameHeight;
    // The room of each side as a window's size, and what of the wanted size it keeps.
    const QSize rooms[] = {QSize(sideWidth, area.height() - frameHeight), QSize(area.width() - frameWidth, endHeight)};
    QSize best;
    // -1 means that no side could hold the minimum, and it is tested again at the end.
    qint64 kept = -1;
    for (const QSize& room : rooms) {
        if (room.width() < minimum.width() || room.height() < minimum.height())
            continue;
        const QSize fitted = wanted.boundedTo(room);
        if (fitted == wanted)
            return wanted;
        // Sides compete by the area that the shrunken window keeps: 800 x 600 wanted becomes 400 x
        // 600 = 240000 at the side or 800 x 350 = 280000 below, so below wins.
        if (qint64(fitted.width()) * fitted.height() > kept) {
            kept = qint64(fitted.width()) * fitted.height();
            best = fitted;
        }
    }
    // No side has the room for the smallest size: the smallest covers the least of `served`.
    return kept < 0 ? minimum : best.expandedTo(minimum);
}

int shiftForRoomBeside(const QRect& area, int frameWidth, const QRect& neighbourFrame)
{
    const int rightRoom = area.right() - neighbourFrame.right();
    const int leftRoom = neighbourFrame.left() - area.left();
    if (rightRoom >= frameWidth || leftRoom >= frameWidth)
        return 0;
    const bool right = rightRoom >= leftRoom;
    const int missing = frameWidth - (right ? rightRoom : leftRoom);
    // The shift is capped by the room on the opposite side, so the neighbour is not pushed out of
    // the area there. In an area from 0 to 999 with the neighbour at 300 to 799 and a frame 400
    // wide, the left has 300 and lacks 100; the right has 200 to give, so the result is +100.
    const int shift = std::max(0, std::min(missing, right ? leftRoom : rightRoom));
    return right ? -shift : shift;
}

QPoint frameClearOf(const QRect& area, const QSize& frameSize, const QPoint& frameTopLeft, const QRect& keep)
{
    const QPoint at = clampedInto(frameTopLeft, frameSize, area);
    if (!QRect(at, frameSize).intersects(keep))
        return at;
    // Each candidate moves along one axis only, just far enough to touch keep.
    const QPoint candidates[] = {{keep.left() - frameSize.width(), at.y()},
                                 {keep.right() + 1, at.y()},
                                 {at.x(), keep.top() - frameSize.height()},
                                 {at.x(), keep.bottom() + 1}};
    QPoint best = at;
    int bestDistance = -1;
    for (const QPoint& candidate : candidates) {
        const QPoint placed = clampedInto(candidate, frameSize, area);
        // Clamping can push a candidate back onto keep, so it is tested again after the clamp.
        if (QRect(placed, frameSize).intersects(keep))
            continue;
        const int distance = (placed - at).manhattanLength();
        if (bestDistance < 0 || distance < bestDistance) {
            best = placed;
            bestDistance = distance;
        }
    }
    return best;
}

ScreenPlacement placementClearOf(const QRect& area, const QMargins& frame, const QSize& size, const QSize& minimum,
                                 const QPoint& frameTopLeft, const QRect& keep)
{
    const ScreenPlacement within = placementWithinArea(area, frame, size, minimum, frameTopLeft);
    const QSize frameSize = within.size.grownBy(frame);
    if (!QRect(within.frameTopLeft, frameSize).intersects(keep))
        return within;
    // The strip under keep spans the area's full width, even where keep is narrower. Its height
    // can be zero or negative when keep reaches the bottom, and the height test then fails.
    QRect below = area;
    below.setTop(keep.bottom() + 1);
    if (below.height() >= frameSize.height())
        return {within.size, clampedInto(QPoint(within.frameTopLeft.x(), below.top()), frameSize, below)};
    for (int x : {keep.right() + 1, keep.left() - frameSize.width()}) {
        const QRect beside(QPoint(x, clampedInto(within.frameTopLeft, frameSize, area).y()), frameSize);
        if (area.contains(beside))
            return {within.size, beside.topLeft()};
    }
    // If the minimum is taller than the strip, the clamp still holds the top edge at the strip's
    // top, so the excess runs past the bottom and not over keep.
    return placementWithinArea(below, frame, size, minimum, QPoint(within.frameTopLeft.x(), below.top()));
}

QPoint frameCoveringFewest(const QRect& area, const QSize& frameSize, const std::vector<QRect>& needed,
                           const QRect& served, const QPoint& preferred, const std::vector<QRect>& lesser)
{
    // Every x is later paired with every y. With n rectangles given there are 3 + 3n values on
    // each axis, so three of them make 12 x 12 = 144 corners, each tested against the rectangles
    // in needed and lesser.
    std::vector<int> xs = {preferred.x(), area.left(), area.right() + 1 - frameSize.width()};
    std::vector<int> ys = {preferred.y(), area.top(), area.bottom() + 1 - frameSize.height()};
    const auto addEdgesOf = [&](const QRect& r) {
        xs.push_back(r.left() - frameSize.width());
        xs.push_back(r.right() + 1);
        xs.push_back(r.left());
        ys.push_back(r.top() - frameSize.height());
        ys.push_back(r.bottom() + 1);
        ys.push_back(r.top());
    };
    if (!served.isNull())
        addEdgesOf(served);
    for (const QRect& r : needed)
        addEdgesOf(r);
    for (const QRect& r : lesser)
        addEdgesOf(r);

    struct Cost {
        int covered;
        int coveredLesser;
        qint64 overServed;
        qint64 distance;
        bool operator<(const Cost& o) const
        {
            // The comparison is lexicographic: one needed rectangle fewer outweighs any overlap
            // with served and any distance.
            return std::tie(covered, coveredLesser, overServed, distance) <
                   std::tie(o.covered, o.coveredLesser, o.overServed, o.distance);
        }
    };
    const QPoint start = clampedInto(preferred, frameSize, area);
    QPoint best = start;
    bool found = false;
    Cost bestCost{};
    for (const int x : xs)
        for (const int y : ys) {
            // Distinct candidates may clamp to the same corner; the repeat has an equal cost and
            // does not replace the best.
            const QPoint corner = clampedInto(QPoint(x, y), frameSize, area);
            const QRect frame(corner, frameSize);
            Cost cost{0, 0, 0, 0};
            // This counts rectangles, not area: an overlap of one pixel weighs as much as full
            // cover.
            for (const QRect& r : needed)
                cost.covered += frame.intersects(r) ? 1 : 0;
            for (const QRect& r : lesser)
                cost.coveredLesser += frame.intersects(r) ? 1 : 0;
            const QRect over = frame & served;
            cost.overServed = over.isEmpty() ? 0 : qint64(over.width()) * over.height();
            const QPoint d = corner - start;
            // The squared distance runs from the clamped start, not from the raw preferred corner.
            // It is widened first because squares above 46340 no longer fit an int.
            cost.distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (!found || cost < bestCost) {
                found = true;
                bestCost = cost;
                best = corner;
            }
        }
    return best;
}
