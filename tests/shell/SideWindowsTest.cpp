// The data inspector and the property window: workspaces, sizes, and scroll bars only where windows pile up.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "shell/DataInspectorWindow.h"
#include "shell/PropertyWindow.h"

namespace {
// Adds n windows of the information window's size, stacked 180 pixels apart as the main window
// arranges them, and lets the workspace lay out.
template <class Window>
void stackWindows(Window& window, int n)
{
    // Each call adds to the windows already there and starts at height 0 again, so its first
    // frames cover the earlier ones.
    for (int i = 0; i < n; ++i) {
        auto* label = new QLabel(QString("data set %1").arg(i));
        label->setFixedSize(275, 150);
        // The workspace wraps the label in a frame and owns both, so nothing is deleted here.
        QMdiSubWindow* frame = window.workspace->addSubWindow(label);
        frame->move(0, 180 * i);
        frame->show();
    }
    // Pending layout and show events run here; without them the caller could read the scroll bars'
    // state from before the windows were added.
    QApplication::processEvents();
}
}  // namespace

TEST(SideWindows, WorkspacesSizesAndBackground)
{
    // Declared first and so destroyed last: both windows leave their parent before it would delete
    // its children.
    QWidget parent;
    DataInspectorWindow inspector(&parent);
    PropertyWindow properties(&parent);
    EXPECT_EQ(inspector.centralWidget(), inspector.workspace);
    EXPECT_EQ(properties.centralWidget(), properties.workspace);
    EXPECT_EQ(inspector.sizeHint(), QSize(200, 60));
    EXPECT_EQ(properties.sizeHint(), QSize(200, 60));
    EXPECT_EQ(inspector.minimumSize(), QSize(280, 300));
    EXPECT_EQ(properties.minimumSize(), QSize(320, 300));
    EXPECT_EQ(inspector.workspace->background().color(), QColor(Qt::yellow));
    EXPECT_EQ(properties.workspace->background().color(), QColor(Qt::yellow));
    EXPECT_EQ(inspector.workspace->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(properties.workspace->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(SideWindows, OnlyTheDataInspectorScrollsToWindowsBeyondItsHeight)
{
    DataInspectorWindow inspector(nullptr);
    PropertyWindow properties(nullptr);
    // isVisible() is true only when every ancestor is shown too, so without this loop the checks
    // for a hidden scroll bar would pass whatever the policy.
    for (QMainWindow* window : {static_cast<QMainWindow*>(&inspector), static_cast<QMainWindow*>(&properties)}) {
        window->resize(300, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    stackWindows(inspector, 2);
    EXPECT_FALSE(inspector.workspace->verticalScrollBar()->isVisible()) << "two windows fit";
    // The last frame now starts at 180 * 3 = 540, below the window's height of 400; with two, the
    // lower label ended near 180 + 150 = 330.
    stackWindows(inspector, 4);
    EXPECT_TRUE(inspector.workspace->verticalScrollBar()->isVisible());
    stackWindows(properties, 6);
    EXPECT_FALSE(properties.workspace->verticalScrollBar()->isVisible());
}

TEST(SideWindows, DestructionTakesTheWindowsInTheWorkspaceAlong)
{
    auto* inspector = new DataInspectorWindow(nullptr);
    // A QPointer turns null when its object is destroyed, so it can be asked after the delete,
    // when a plain pointer would dangle.
    QPointer<QLabel> info = new QLabel("information window");
    inspector->workspace->addSubWindow(info);
    QPointer<QMdiArea> workspace = inspector->workspace;
    delete inspector;
    EXPECT_TRUE(workspace.isNull());
    EXPECT_TRUE(info.isNull());
}
