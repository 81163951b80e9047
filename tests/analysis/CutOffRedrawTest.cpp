// OK in the reflection-search options asks the window hub to redraw the current data set's cut-off spheres.
#include "analysis/FindReflexesParameterWidget.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>

#include "AnalysisFixtures.h"
#include "OptionDialogFixtures.h"
#include "gui_support/ScriptedPrompts.h"
#include "gui_support/WorkspaceShellView.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"

namespace {

// Fake 3D window for the hub: it keeps the handle it is given and counts cut-off redraws, while
// the other updates do nothing.
class CountingAxisWindow : public QWidget, public ViewerServices::AxisWindow {
public:
    explicit CountingAxisWindow(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    void setHandle(unsigned int h) override { handle = h; }
    void updateView(const TyxMRCData&) override {}
    void updateCell(int, double*, double*, double*) override {}
    void updateCutOff() override { ++cutOffs; }
    void updateReflections() override {}
    unsigned int handle = 0;
    int cutOffs = 0;
};

class AxisWindowsOnly : public ViewerServices {
public:
    AxisWindow* createAxisWindow(double, QWidget* parent, const QString&) override
    {
        // The Qt parent owns the window, so last is a borrowed pointer that is good only while
        // that parent lives.
        return last = new CountingAxisWindow(parent);
    }
    ImageViewer* createImageViewer(QWidget*, const QString&) override { return nullptr; }
    QWidget* createIndicateErrorPlotWidget(QWidget*) override { return nullptr; }
    SceneViewer* createSceneViewer(QWidget*, const char*, bool, int, int) override { return nullptr; }
    GrabViewer* createGrabViewer(QWidget*, const char*, bool, int, int) override { return nullptr; }
    SoNode* createSphereScene(ReflexVector*, int) override { return nullptr; }
    CountingAxisWindow* last = nullptr;
};

TEST(FindReflexesCutOffRedraw, OkRedrawsTheCurrentDataSetsWindowAndCancelDoesNot)
{
    // Declared outside the inner block so that it outlives the hub and the windows made through
    // it.
    AxisWindowsOnly viewers;
    ViewerServices* before = ViewerServices::install(&viewers);
    {
        WorkspaceShellView main;
        UiInstanceHandler hub(&main);
        // The hub takes the view in its constructor and the view needs the hub, so this second
        // half of the link is set once both exist.
        main.hub = &hub;
        RegisteredDataSet other(new ReflexVector());
        // Registered after the other data set, which makes this one current; two sets are needed
        // to show that the redraw picks the right one.
        RegisteredDataSet data(new ReflexVector());
        hub.Open3DViewer(unsigned(data.handle), "volume");
        ASSERT_TRUE(viewers.last);
        CountingAxisWindow* window = viewers.last;
        // Ties the counted window to this data set, so a count of 1 below can't come from a window
        // of the other one.
        ASSERT_EQ(window->handle, unsigned(data.handle));
        ScriptedPrompts prompts;

        FindReflexesParameterWidget cancelled(&hub, nullptr, data.parameter());
        QTest::mouseClick(boxButton(cancelled, QDialogButtonBox::Cancel), Qt::LeftButton);
        EXPECT_EQ(window->cutOffs, 0);

        FindReflexesParameterWidget accepted(&hub, nullptr, data.parameter());
        QTest::mouseClick(boxButton(accepted, QDialogButtonBox::Ok), Qt::LeftButton);
        // The count was still 0 after Cancel, so this single redraw comes from OK alone.
        EXPECT_EQ(window->cutOffs, 1);

        // Without a current data set there is no window to ask, and nothing fails.
        main.currentDataSet().clear();
        FindReflexesParameterWidget orphan(&hub, nullptr, nullptr);
        QTest::mouseClick(boxButton(orphan, QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(orphan.result(), QDialog::Accepted);
        EXPECT_EQ(window->cutOffs, 1);
    }
    // The earlier services go back only after the block has destroyed the hub, the view and the
    // dialogs.
    ViewerServices::install(before);
}

}  // namespace
