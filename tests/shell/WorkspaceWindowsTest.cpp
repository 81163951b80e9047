// Windows opened in the main window's workspace fit inside it: a viewer larger than the workspace
// shrinks to it, one that fits keeps its own size, and none is left sticking out to be scrolled to.
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRect>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WindowDoubles.h"
#include "shell/WorkspaceWindow.h"

namespace {

QMdiSubWindow* frameOf(QWidget* window)
{
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

// Everything a user needs to see of the frame lies in the workspace's viewport, without scrolling
// (and without scroll bars when no other frame sticks out).
void expectInsideViewport(QMdiArea* workspace, QMdiSubWindow* frame, bool scrollBars = false)
{
    QCoreApplication::processEvents();
    const QRect viewport = workspace->viewport()->rect();
    EXPECT_TRUE(viewport.contains(frame->geometry()))
        << "frame (" << frame->x() << ", " << frame->y() << ") " << frame->width() << " x " << frame->height()
        << " in a viewport of " << viewport.width() << " x " << viewport.height();
    if (!scrollBars) {
        EXPECT_FALSE(workspace->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(workspace->verticalScrollBar()->isVisible());
    }
    QWidget* window = frame->widget();
    EXPECT_TRUE(frame->rect().contains(window->geometry())) << "the window inside its frame";
}

// A window whose content asks for at least the given size.
QWidget* windowAskingFor(QSize minimum)
{
    auto* window = new QWidget();
    auto* layout = new QVBoxLayout(window);
    auto* content = new QWidget(window);
    content->setMinimumSize(minimum);
    layout->addWidget(content);
    return window;
}

}  // namespace

TEST(WorkspaceWindows, ViewersShrinkToASmallerWorkspaceAndKeepTheirSizeInALargerOne)
{
    struct Row {
        const char* name;
        QSize mainWindow;
        bool threeD;
        bool fitsAsBuilt;
    };
    // The docks take about 290 pixels of the main window's width: a main window 850 wide leaves a
    // workspace narrower than the 3D window's view, one 640 high a workspace lower than the 2D viewer.
    const Row rows[] = {
        {"2D viewer, room for 650 x 700", QSize(1200, 900), false, true},
        {"2D viewer, workspace too low", QSize(1200, 640), false, false},
        {"2D viewer, workspace too narrow and too low", QSize(850, 640), false, false},
        {"3D window, room for its view", QSize(1200, 900), true, true},
        {"3D window, workspace too narrow", QSize(850, 900), true, false},
        {"3D window, workspace too low", QSize(1200, 640), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowsFixture f;
        f.viewers.axisViewMinimum = QSize(600, 600);
        f.mainWindow.resize(row.mainWindow);
        QCoreApplication::processEvents();
        QMdiArea* workspace = f.mainWindow.workspace;
        QWidget* window = nullptr;
        if (row.threeD) {
            f.hub->Open3DViewer(unsigned(f.addVolume()), "volume");
            window = f.viewers.lastAxisWindow;
        } else {
            f.hub->OpenMRCViewer(unsigned(f.addTiltSeries(16, 16, 4)), "series");
            window = f.viewers.lastImageViewer;
        }
        ASSERT_NE(window, nullptr);
        QMdiSubWindow* frame = frameOf(window);
        ASSERT_NE(frame, nullptr);
        expectInsideViewport(workspace, frame);
        const QSize room = workspace->viewport()->size();
        if (row.threeD) {
            QWidget* view = window->findChild<QWidget*>("view");
            ASSERT_NE(view, nullptr);
            auto* menuBar = window->findChild<QMenuBar*>();
            ASSERT_NE(menuBar, nullptr);
            // The menu bar starts at the window's left edge: its first entry reads in full.
            EXPECT_EQ(menuBar->geometry().left(), 0);
            EXPECT_TRUE(window->rect().contains(view->geometry())) << "no part of the view cut off";
            if (row.fitsAsBuilt) {
                EXPECT_GE(view->width(), 600);
                EXPECT_GE(view->height(), 600);
                EXPECT_EQ(view->minimumSize(), QSize(600, 600)) << "a minimum that fits stays";
            } else {
                EXPECT_TRUE(frame->width() == room.width() || frame->height() == room.height())
                    << "as large as the workspace allows: " << frame->width() << " x " << frame->height()
                    << " in " << room.width() << " x " << room.height();
            }
        } else if (row.fitsAsBuilt) {
            EXPECT_EQ(window->size(), QSize(650, 700));
        } else {
            // What fits of 650 x 700, and no less.
            EXPECT_EQ(frame->width() < room.width(), window->width() == 650);
            EXPECT_EQ(frame->height(), room.height());
            EXPECT_LT(window->height(), 700);
        }
    }
}

TEST(WorkspaceWindows, AViewerShownAgainFitsTheWorkspaceAsItIsThen)
{
    WindowsFixture f;
    f.mainWindow.resize(1200, 900);
    QCoreApplication::processEvents();
    const int handle = f.addTiltSeries(16, 16, 4);
    f.hub->OpenMRCViewer(unsigned(handle), "series");
    QWidget* viewer = f.viewers.lastImageViewer;
    QMdiSubWindow* frame = frameOf(viewer);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(viewer->size(), QSize(650, 700));

    // Closed (hidden), the main window made smaller, opened again.
    frame->close();
    f.mainWindow.resize(900, 600);
    QCoreApplication::processEvents();
    f.hub->OpenMRCViewer(unsigned(handle), "series");
    EXPECT_EQ(f.viewers.imageViewersMade, 1);
    EXPECT_TRUE(frame->isVisible());
    expectInsideViewport(f.mainWindow.workspace, frame);
}

TEST(WorkspaceWindows, OpenWindowsStayInSightWhenADockOrTheMainWindowTakesRoomFromTheWorkspace)
{
    WindowsFixture f;
    f.mainWindow.resize(1200, 900);
    QCoreApplication::processEvents();
    f.viewers.axisViewMinimum = QSize(600, 600);
    f.hub->OpenMRCViewer(unsigned(f.addTiltSeries(16, 16, 4)), "series");
    f.hub->Open3DViewer(unsigned(f.addVolume()), "volume");
    QMdiSubWindow* frames[2] = {frameOf(f.viewers.lastImageViewer), frameOf(f.viewers.lastAxisWindow)};
    EXPECT_EQ(f.viewers.lastImageViewer->size(), QSize(650, 700));

    // The properties dock opens beside the workspace, as it does with the first data set.
    f.mainWindow.propertyDock->setVisible(true);
    QCoreApplication::processEvents();
    for (QMdiSubWindow* frame : frames)
        expectInsideViewport(f.mainWindow.workspace, frame);
    f.mainWindow.resize(900, 640);
    QCoreApplication::processEvents();
    for (QMdiSubWindow* frame : frames)
        expectInsideViewport(f.mainWindow.workspace, frame);

    // More room again: the frames keep the size they were given; the user may enlarge them.
    const QSize shrunk = frames[0]->size();
    f.mainWindow.resize(1400, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(frames[0]->size(), shrunk);
}

TEST(WorkspaceWindows, AFrameMovedOutOfTheViewportIsMovedBackIn)
{
    WindowsFixture f;
    f.mainWindow.resize(1200, 900);
    QCoreApplication::processEvents();
    QMdiArea* workspace = f.mainWindow.workspace;
    QMdiSubWindow* frame = showInWorkspace(workspace, windowAskingFor(QSize(300, 200)));
    const QSize size = frame->size();
    const QSize room = workspace->viewport()->size();
    // Half of it beyond the right and the bottom edge, as a user may drag it.
    frame->move(room.width() - size.width() / 2, room.height() - size.height() / 2);
    fitIntoWorkspace(frame);
    expectInsideViewport(workspace, frame);
    EXPECT_EQ(frame->size(), size) << "a frame that fits keeps its size";
    EXPECT_EQ(frame->geometry().bottomRight(), QPoint(room.width() - 1, room.height() - 1));
}

TEST(WorkspaceWindows, BesideAFrameThatSticksOutANewOneFitsTheViewportLeftByTheScrollBars)
{
    WindowsFixture f;
    f.mainWindow.resize(1200, 900);
    QCoreApplication::processEvents();
    QMdiArea* workspace = f.mainWindow.workspace;
    QMdiSubWindow* dragged = showInWorkspace(workspace, windowAskingFor(QSize(300, 200)));
    const QSize room = workspace->viewport()->size();
    dragged->move(room.width() - 100, room.height() - 100);
    QCoreApplication::processEvents();
    ASSERT_TRUE(workspace->horizontalScrollBar()->isVisible());

    QMdiSubWindow* frame = showInWorkspace(workspace, windowAskingFor(QSize(2000, 2000)));
    expectInsideViewport(workspace, frame, true);
    EXPECT_EQ(frame->size(), workspace->viewport()->size());
}

TEST(WorkspaceWindows, TheToolWindowsOfAWindowKeepTheirMinimum)
{
    WindowsFixture f;
    f.mainWindow.resize(900, 640);
    QCoreApplication::processEvents();
    auto* window = new QWidget();
    auto* layout = new QVBoxLayout(window);
    auto* view = new QWidget(window);
    view->setMinimumSize(900, 900);
    layout->addWidget(view);
    // A dialog of the window, such as the 3D window's histogram window: a window of its own.
    auto* tool = new QDialog(window);
    tool->setMinimumSize(800, 800);
    QMdiSubWindow* frame = showInWorkspace(f.mainWindow.workspace, window);
    expectInsideViewport(f.mainWindow.workspace, frame);
    EXPECT_LT(view->minimumWidth(), 900) << "more than the workspace holds";
    EXPECT_LT(view->minimumHeight(), 900);
    EXPECT_TRUE(window->rect().contains(view->geometry()));
    EXPECT_EQ(tool->minimumSize(), QSize(800, 800));
}

TEST(WorkspaceWindows, AHiddenWorkspaceLeavesTheAskedSize)
{
    QMainWindow mainWindow;
    auto* workspace = new QMdiArea(&mainWindow);
    mainWindow.setCentralWidget(workspace);
    mainWindow.resize(400, 300);
    auto* window = new QWidget();
    QMdiSubWindow* frame = showInWorkspace(workspace, window, QSize(650, 700));
    // No workspace size to fit into yet: the frame holds the asked size and its decorations.
    EXPECT_GT(frame->width(), 650);
    EXPECT_GT(frame->height(), 700);
}
