// The program's composition: with the viewers and analysis front ends installed, the main window
// offers their actions, and they are reachable only while the services live.
#include <gtest/gtest.h>

#include <QAction>
#include <QString>

#include <filesystem>
#include <memory>

#include "../shell/MainWindowFixture.h"
#include "ProgramServices.h"
#include "analysis/AnalysisServicesImpl.h"
#include "viewers/ViewerServicesImpl.h"

namespace {

// Every action whose window or operation lives in the viewers or the analysis front ends.
const char* const kServiceActions[] = {
    "&2D Viewer", "&3D Viewer", "&Test 3D View", "&Max Overlap", "&Max Overlap Spheres", "&Find Reflections Vyq",
    "&Refine Tilt Axis", "&View cell parameters", "&Cell determination", "Find Cell",
    "Calculate cell with wizard", "&Peak integration", "2D Peak Search", "HKL Viewer", "format C:",
    "Find Reflections Parameter", "Cell calculation Parameter", "Visualization options",
};

class ProgramServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(start.file("log"));
        environment.set("TMPDIR", tmp.path());
        environment.set("HOME", home.path());
    }

    ScratchDir start, tmp, home;
    ScopedEnvironment environment;
    ScopedWorkingDirectory inStart{start.path()};
    TestPictureGnuplot gnuplot;
    ScopedGnuplotRunner useFakeGnuplot{&gnuplot};
    ScriptedPrompts prompts;
};

TEST_F(ProgramServicesTest, InstallsTheViewersAndTheAnalysisForItsLifetimeOnly)
{
    ASSERT_EQ(ViewerServices::installed(), nullptr);
    ASSERT_EQ(AnalysisServices::installed(), nullptr);
    {
        const ProgramServices services;
        EXPECT_NE(dynamic_cast<ViewerServicesImpl*>(ViewerServices::installed()), nullptr);
        EXPECT_NE(dynamic_cast<AnalysisServicesImpl*>(AnalysisServices::installed()), nullptr);
    }
    EXPECT_EQ(ViewerServices::installed(), nullptr);
    EXPECT_EQ(AnalysisServices::installed(), nullptr);
}

TEST_F(ProgramServicesTest, TheMainWindowOffersTheirActionsOnlyWithThem)
{
    for (const bool installed : {false, true}) {
        std::unique_ptr<ProgramServices> services(installed ? new ProgramServices() : nullptr);
        MainWindow window;
        // The data set's state gates the menus and tool bars, not these actions.
        for (int status : {1, 2, 3}) {
            window.updateActionStatus(status);
            for (const char* text : kServiceActions) {
                QAction* action = placedOrUnplacedAction(window, QString::fromLatin1(text));
                ASSERT_NE(action, nullptr) << text;
                EXPECT_EQ(action->isEnabled(), installed) << text << " in state " << status;
            }
        }
    }
}

}  // namespace
