#include "shell/WindowPlacer.h"

#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QList>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "shell/KRVLogWindow.h"
#include "shell/ScreenGeometry.h"
#include "shell/WindowFrame.h"

namespace {

// Gives the window the size it will show with on its screen; returns the size of its frame.
QSize fitSize(QWidget* window, const ScreenOfWindow& screen)
{
    // A window nobody sized asks for its size; show() would cut it to two thirds of the screen,
    // where the area may well have room for all of it.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) {
        const QSize wanted = window->sizeHint();
        if (wanted.isValid())
            window->resize(wanted.expandedTo(window->minimumSizeHint()));
        else
            window->adjustSize();
    }
    const QSize size =
        placementWithinArea(screen.area, screen.frame, window->size(), window->minimumSize(), screen.area.topLeft())
            .size;
    if (size != window->size())
        window->resize(size);
    return size.grownBy(screen.frame);
}

// Where the window's frame starts: over its owner's middle for a window never shown nor moved.
QPoint startingFrameTopLeft(QWidget* window, const ScreenOfWindow& screen, const QSize& frameSize)
{
    if (window->isVisible() || window->testAttribute(Qt::WA_Moved))
        return window->geometry().topLeft() - QPoint(screen.frame.left(), screen.frame.top());
    QWidget* owner = ownerOf(window);
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : screen.area;
    return over.center() - QPoint(frameSize.width() / 2, frameSize.height() / 2);
}

// The road of a window placed in relation to another: without that one shown, within the screen;
// else `decide` chooses the frame's place, and maybe a smaller size, for the size the window will
// show with on its screen.
template <class Decide>
void placeRelatedTo(QWidget* window, const QWidget* other, Decide decide)
{
    if (!window || !window->isWindow())
        return;
    if (!other || !other->isVisible()) {
        placeWithinScreen(window);
        return;
    }
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const ScreenPlacement placed = decide(screen, fitSize(window, screen));
    if (placed.size != window->size())
        window->resize(placed.size);
    putFrameAt(window, placed.frameTopLeft, screen.frame);
}

// Which window each window was placed beside, in the order they were placed.
struct PlacedBeside {
    QPointer<QWidget> window;
    QPointer<QWidget> served;
};

std::vector<PlacedBeside>& placedBeside()
{
    static std::vector<PlacedBeside> placed;
    placed.erase(std::remove_if(placed.begin(), placed.end(),
                                [](const PlacedBeside& p) { return p.window.isNull() || p.served.isNull(); }),
                 placed.end());
    return placed;
}

QRect menusOf(QMainWindow* mainWindow);

// The main window's log where it is shown, docked or floating, on the screen; null where it is not.
QRect logOf(QMainWindow* mainWindow)
{
    for (auto* log : mainWindow->findChildren<KRVLogWindow*>()) {
        auto* dock = qobject_cast<QDockWidget*>(log->parentWidget());
        if (!dock || !dock->isVisible() || !log->isVisible())
            continue;
        if (dock->isWindow())
            return dock->isMinimized() ? QRect() : frameOf(dock);
        return QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size());
    }
    return QRect();
}

// What the user needs in sight after that: the main window's log, where it is shown.
std::vector<QRect> neededLaterBeside()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(shownMainWindow());
    const QRect log = mainWindow && !mainWindow->isMinimized() ? logOf(mainWindow) : QRect();
    return log.isNull() ? std::vector<QRect>() : std::vector<QRect>{log};
}

// What the user needs next in sight beside a window the program places: the main window's title
// bar, menus and tool bars; the title bars, with their buttons, of the program's other windows,
// its own frames and the frames in the main window's workspaces (viewers, information windows);
// and the whole frames of the shown windows of its kind.
std::vector<QRect> neededNextBeside(const QWidget* window)
{
    std::vector<QRect> needed;
    auto* mainWindow = qobject_cast<QMainWindow*>(shownMainWindow());
    if (mainWindow && !mainWindow->isMinimized())
        needed.push_back(menusOf(mainWindow));
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || other == mainWindow || !other->isVisible() || other->isMinimized() ||
            other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip)
            continue;
        const QRect frame = frameOf(other);
        if (other->metaObject() == window->metaObject())
            needed.push_back(frame);
        else
            needed.push_back(QRect(frame.topLeft(), QPoint(frame.right(), other->geometry().top() - 1)));
    }
    if (mainWindow)
        for (QMdiSubWindow* sub : mainWindow->findChildren<QMdiSubWindow*>()) {
            QMdiArea* area = sub->mdiArea();
            if (!sub->isVisible() || sub->isMinimized() || !area || !sub->widget() || sub->isAncestorOf(window))
                continue;
            const QRect title(sub->mapToGlobal(QPoint(0, 0)), QSize(sub->width(), sub->widget()->y()));
            const QRect seen = title & QRect(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
            if (!seen.isEmpty())
                needed.push_back(seen);
        }
    return needed;
}

// A window that names its data set in its title bar is made wide enough to show the title whole,
// where its screen has the room.
void widenForTitle(QWidget* window)
{
    const QMargins frame = frameMarginsOf(window);
    const int width = widthForTitle(window) - frame.left() - frame.right();
    if (width > window->minimumWidth())
        window->setMinimumWidth(width);
}

}  // namespace

void placeWithinScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const QSize frameSize = fitSize(window, screen);
    putFrameAt(window, clampedInto(startingFrameTopLeft(window, screen, frameSize), frameSize, screen.area),
               screen.frame);
}

void makeRoomBeside(QWidget* neighbour, QWidget* window)
{
    if (!window || !neighbour || !neighbour->isWindow() || neighbour->isVisible())
        return;
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const QRect neighbourFrame = frameOf(neighbour);
    const int shift = shiftForRoomBeside(screen.area, fitSize(window, screen).width(), neighbourFrame);
    if (shift == 0)
        return;
    // Up to the top of the screen too: where the two do not fit side by side the screen is small,
    // and what comes over the neighbour (a question about what the window shows) finds its room
    // below the window only where the window starts high.
    putFrameAt(neighbour, QPoint(neighbourFrame.left() + shift, screen.area.top()), frameMarginsOf(neighbour));
}

void placeBeside(QWidget* window, QWidget* neighbour)
{
    placeRelatedTo(window, neighbour && neighbour->isWindow() ? neighbour : nullptr,
                   [window, neighbour](const ScreenOfWindow& screen, const QSize& frameSize) {
                       return ScreenPlacement{window->size(), frameBeside(screen.area, frameSize, frameOf(neighbour),
                                                                          {}, {}, BesideSides::LeftOrRight)};
                   });
}

bool placeBesideOnce(QWidget* window, QWidget* served, bool sizedToRoom)
{
    if (!window || !served || !window->isWindow())
        return false;
    std::vector<PlacedBeside>& placed = placedBeside();
    if (std::any_of(placed.begin(), placed.end(), [window](const PlacedBeside& p) { return p.window == window; }))
        return false;
    // The size first, as the window will have it on this screen.
    widenForTitle(window);
    placeWithinScreen(window);
    ScreenOfWindow screen;
    if (screenOf(window, &screen)) {
        const QRect servedFrame = screenFrameOf(served);
        if (sizedToRoom) {
            const QSize size = sizeForRoomBeside(screen.area, screen.frame, window->size(),
                                                 window->minimumSize(), servedFrame);
            if (size != window->size())
                window->resize(size);
        }
        std::vector<QRect> taken;
        QRect last, lastOfAny;
        for (const PlacedBeside& p : placed)
            if (p.window->isVisible()) {
                taken.push_back(frameOf(p.window));
                lastOfAny = taken.back();
                if (p.served == served)
                    last = taken.back();
            }
        if (last.isNull())
            last = lastOfAny;
        const QSize frameSize = window->size().grownBy(screen.frame);
        QPoint corner = frameBeside(screen.area, frameSize, servedFrame, taken, last);
        // Where no side had the room, the place found covers a part of `served`, maybe more that
        // the user needs next or later: the place that covers the fewest of what is needed next,
        // then of what is needed later, and least of `served`, which leaves the next window of
        // its kind the most room.
        const std::vector<QRect> needed = neededNextBeside(window);
        const std::vector<QRect> later = neededLaterBeside();
        const QRect placed(corner, frameSize);
        const auto coversAny = [&placed](const std::vector<QRect>& rects) {
            return std::any_of(rects.begin(), rects.end(), [&](const QRect& r) { return r.intersects(placed); });
        };
        if (placed.intersects(servedFrame) || coversAny(needed) || coversAny(later))
            corner = frameCoveringFewest(screen.area, frameSize, needed, servedFrame, corner, later);
        putFrameAt(window, corner, screen.frame);
    }
    placed.push_back({window, served});
    return true;
}

void moveClearOf(QWidget* window, const QWidget* seen)
{
    if (!window || !window->isWindow() || !seen || !seen->isVisible())
        return;
    ScreenOfWindow screen;
    if (!screenOf(window, &screen))
        return;
    const QSize frameSize = window->size().grownBy(screen.frame);
    putFrameAt(window, frameClearOf(screen.area, frameSize, frameOf(window).topLeft(), frameOf(seen)), screen.frame);
}

class BoxesClearOf::Boxes {
public:
    Boxes(QWidget* dialog, QWidget* seen) : m_dialog(dialog), m_seen(seen) {}

    // The placers that live.
    static std::vector<Boxes*>& living()
    {
        static std::vector<Boxes*> held;
        return held;
    }

    void drawn(QWidget* widget)
    {
        // The box takes its size and its place over the dialog as it is shown; once it is drawn,
        // the window manager has framed it, and it is moved knowing its frame.
        if (!m_seen)
            return;
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->parentWidget() == m_dialog && !m_moved.contains(box)) {
            m_moved.append(box);
            QTimer::singleShot(0, box, [box, seen = m_seen] { moveClearOf(box, seen); });
        }
    }

private:
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_seen;
    QList<QObject*> m_moved;
};

BoxesClearOf::BoxesClearOf(QWidget* dialog, QWidget* seen) : m_boxes(seen ? new Boxes(dialog, seen) : nullptr)
{
    if (m_boxes)
        Boxes::living().push_back(m_boxes);
}

BoxesClearOf::~BoxesClearOf()
{
    std::vector<Boxes*>& living = Boxes::living();
    living.erase(std::remove(living.begin(), living.end(), m_boxes), living.end());
    delete m_boxes;
}

void BoxesClearOf::drawn(QWidget* widget)
{
    for (Boxes* boxes : Boxes::living())
        boxes->drawn(widget);
}

namespace {

// The main window's title bar, menu bar and the tool bars at its top, on the screen.
QRect menusOf(QMainWindow* mainWindow)
{
    const QRect frame = frameOf(mainWindow);
    int bottom = mainWindow->geometry().top() - 1;
    const auto lower = [&bottom](QWidget* bar) {
        if (bar && bar->isVisible())
            bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height() - 1)).y());
    };
    lower(mainWindow->menuWidget());
    for (QToolBar* bar : mainWindow->findChildren<QToolBar*>())
        if (bar->parentWidget() == mainWindow && mainWindow->toolBarArea(bar) == Qt::TopToolBarArea &&
            !bar->isFloating())
            lower(bar);
    return QRect(frame.topLeft(), QPoint(frame.right(), bottom));
}

}  // namespace

void placeClearOfMenus(QWidget* window, QMainWindow* mainWindow)
{
    placeRelatedTo(window, mainWindow && !mainWindow->isMinimized() ? mainWindow : nullptr,
                   [window, mainWindow](const ScreenOfWindow& screen, const QSize& frameSize) {
                       return placementClearOf(screen.area, screen.frame, window->size(), window->minimumSize(),
                                               startingFrameTopLeft(window, screen, frameSize), menusOf(mainWindow));
                   });
}

void placeMainWindow(QWidget* mainWindow)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!mainWindow || !screen)
        return;
    constexpr int kBorder = 75;
    const QRect whole = screen->geometry();
    mainWindow->resize(whole.width() - 2 * kBorder, whole.height() - 2 * kBorder);
    mainWindow->move(whole.topLeft() + QPoint(kBorder, kBorder));
}

void handOverInPlace(QWidget* window, QWidget* parent)
{
    if (!window)
        return;
    const QRect placed = window->geometry();
    window->setParent(parent, Qt::Window);
    window->setGeometry(placed);
}

void takePlaceOf(QWidget* window, const QWidget* replaced)
{
    if (window && replaced && replaced->geometry().isValid())
        window->setGeometry(replaced->geometry());
}
