// The details and the cell editor asked for again while their dock is being built, as happens when
// showing the dock gives the focus to a data set's information window: one dock each stays, with
// its window, showing what was asked for last.
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WindowDoubles.h"
#include "shell/PropertyWindow.h"
#include "shell/ViewDataSetInfoWidget.h"

namespace {

// Runs a request once, the moment the next dock is made inside the property window.
class AskWhileBuilding : public QObject {
public:
    // The initializer moves from the parameter, which hides the member of the same name. The
    // filter needs no removal by hand: Qt drops it when this object is destroyed.
    AskWhileBuilding(QObject* properties, std::function<void()> request) : request(std::move(request))
    {
        properties->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt delivers ChildAdded while the new child is still being constructed, so the request
        // runs nested inside the one that is making the dock. Any child sets it off, not just a
        // dock.
        if (event->type() == QEvent::ChildAdded && request) {
            // The request is taken out and the member cleared before the call, because the nested
            // request may add a child too and come back into this filter. Without that it would
            // start itself again. The explicit nullptr is needed as a moved-from std::function may
            // still hold something.
            auto run = std::move(request);
            request = nullptr;
            run();
        }
        // False lets the event go on to the property window, which handles it as usual.
        return false;
    }
    std::function<void()> request;
};

std::vector<QDockWidget*> visibleDocks(PropertyWindow* properties)
{
    std::vector<QDockWidget*> docks;
    // The search goes through all levels below the window, and hidden docks are left out, so the
    // result is what a user would see.
    for (QDockWidget* dock : properties->findChildren<QDockWidget*>())
        if (dock->isVisible())
            docks.push_back(dock);
    return docks;
}

}  // namespace

TEST(NestedDockRequests, DetailsAskedForAgainWhileBuiltLeaveOneDockWithTheLastAskedDataSet)
{
    struct Row {
        const char* name;
        bool otherDataSet;
    };
    const Row rows[] = {
        {"the same data set", false},
        {"another data set", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowsFixture f;
        const int first = f.addVolume();
        const int second = f.addVolume();
        // Both data sets exist in both rows, so the rows differ only in which one the nested
        // request names.
        const int asked = row.otherDataSet ? second : first;
        PropertyWindow* properties = f.mainWindow.properties;
        AskWhileBuilding nested(properties, [&] { f.hub->showDataSetInfo(unsigned(asked)); });
        // The outer request names the first data set and the nested one names asked. The outer
        // call returns last, yet the nested one was made last, so its data set is the one expected
        // below.
        f.hub->showDataSetInfo(unsigned(first));
        runDeferredDeletes();
        runDeferredDeletes();

        // Docks are counted after the pending deletions have run, so one that was merely waiting
        // to be deleted does not count.
        const std::vector<QDockWidget*> docks = visibleDocks(properties);
        ASSERT_EQ(docks.size(), 1u) << "no empty dock beside the details";
        auto* details = qobject_cast<ViewDataSetInfoWidget*>(docks[0]->widget());
        ASSERT_NE(details, nullptr);
        // For a data set numbered 7 the title would be "7: detailed dataset info", which tells the
        // two data sets apart.
        EXPECT_EQ(details->windowTitle(), QString::number(asked) + ": detailed dataset info");
        EXPECT_EQ(docks[0]->windowTitle(), details->windowTitle());
    }
}

TEST(NestedDockRequests, CellEditorAskedForAgainWhileBuiltLeavesOneDockWithItsEditor)
{
    struct Row {
        const char* name;
        // Goes to the nested request alone; the outer one below always asks for the editor to be
        // shown.
        bool show;
        bool otherDataSet;
        int editorsExpected;
    };
    const Row rows[] = {
        {"the same data set", true, false, 1},
        {"another data set", true, true, 1},
        {"removed meanwhile", false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowsFixture f;
        const int first = f.addVolume();
        const int second = f.addVolume();
        // In the "removed meanwhile" row this is the first data set, so the nested call withdraws
        // the very editor being built, and no dock may stay.
        const int asked = row.otherDataSet ? second : first;
        PropertyWindow* properties = f.mainWindow.properties;
        AskWhileBuilding nested(properties, [&] { f.hub->showChangeCellWidget(row.show, unsigned(asked)); });
        f.hub->showChangeCellWidget(true, unsigned(first));
        runDeferredDeletes();
        runDeferredDeletes();

        const std::vector<QDockWidget*> docks = visibleDocks(properties);
        ASSERT_EQ(int(docks.size()), row.editorsExpected);
        if (row.editorsExpected == 1) {
            // The cast gives null for a dock without a widget as well as for a widget of another
            // type.
            auto* editor = qobject_cast<RecordingCellEditor*>(docks[0]->widget());
            ASSERT_NE(editor, nullptr) << "the dock holds its editor";
            EXPECT_EQ(editor->handle, unsigned(asked));
        }
    }
}
