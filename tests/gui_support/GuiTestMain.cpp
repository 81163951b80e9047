// The main of every GUI test program: a QApplication for the widgets, the C locale for numbers,
// prompts that expect none, and a check that each test leaves the process's registry and windows as
// it found them.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "gui_support/ScriptedPrompts.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"
#include "support/OpenCVHeadless.h"

namespace {

// The registry is one per process and windows without a parent outlive the test that made them: a
// test that leaves either behind changes what the tests after it see (a leftover unsaved data set
// turns the main window's close question into the unsaved-data question). Such a test fails here,
// and what it left is cleared so that the tests after it start as the program does.
class LeftoverCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        liveBefore = liveHandles();
        windowsBefore.clear();
        for (QWidget* widget : QApplication::topLevelWidgets())
            windowsBefore.insert(widget);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // What was closed or released with deleteLater in the test's last lines goes first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MRCDataHandler* registry = MRCDataHandler::getInstance();
        std::string leftData;
        for (int handle : liveHandles())
            if (!liveBefore.count(handle)) {
                leftData += " " + std::to_string(handle);
                registry->releaseVolume(unsigned(handle));
            }
        if (!liveBefore.count(registry->getCurrentHandle()))
            CurrentDataSetOwner().clear();
        std::vector<QPointer<QWidget>> leftWindows;
        std::string titles;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!windowsBefore.count(widget) && widget->isVisible()) {
                leftWindows.emplace_back(widget);
                titles += " \"" + widget->windowTitle().toStdString() + "\" (" + widget->metaObject()->className() + ")";
            }
        for (const QPointer<QWidget>& widget : leftWindows)
            if (widget)
                widget->hide();
        EXPECT_TRUE(leftData.empty()) << "the test left data sets in the registry:" << leftData;
        EXPECT_TRUE(titles.empty()) << "the test left windows open:" << titles;
    }

    static std::set<int> liveHandles()
    {
        std::set<int> live;
        MRCDataHandler* registry = MRCDataHandler::getInstance();
        for (int handle = 0; handle < registry->getNumberOfPlaces(); ++handle)
            if (registry->getVolumeByHandle(handle))
                live.insert(handle);
        return live;
    }

    std::set<int> liveBefore;
    std::set<QWidget*> windowsBefore;
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    // QApplication took the user's locale; numbers are read and written in C, as in the program.
    std::setlocale(LC_NUMERIC, "C");
    // A box, file dialog or modal dialog that no test scripted would wait for a person until ctest's
    // timeout (or, in one process, keep every later test from running): it fails the test that
    // opened it at once, naming it, and is answered as cancelled. Tests that expect prompts install
    // their own script over this one.
    ScriptedPrompts noPromptExpected("no test scripted a prompt here");
    // Appended last, its end-of-test check runs before the result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverCheck);
    return RUN_ALL_TESTS();
}
