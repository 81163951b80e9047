// A main window in the test process with a fake gnuplot, a private TMPDIR and scripted prompts,
// for the tests of opening, saving and closing data sets.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ScopedEnvironment.h"
#include "gui_support/ScriptedPrompts.h"
#include "krvcore/data/GnuplotRunner.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "support/RecordingGnuplot.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"

// gnuplot as the start-up's self-test needs it: draws test.png where it is run.
class TestPictureGnuplot : public GnuplotRunner {
public:
    int execute(const std::string& /*scriptName*/) override
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture.save(QStringLiteral("test.png"), "PNG") ? 0 : 1;
    }
};

class MainWindowWithData : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(start.file("log"));
        environment.set("TMPDIR", tmp.path());
        environment.set("HOME", home.path());
        window = std::make_unique<MainWindow>();
        registry = MRCDataHandler::getInstance();
        // The registry is one per process: handles of earlier tests in the same run stay used.
        base = registry->getNumberOfPlaces();
        // The hub is new with each window and must index the same places as the registry, as it
        // does in the program, where both start empty.
        for (int i = 0; i < base; ++i)
            window->windowHub()->AddVolume();
    }
    void TearDown() override { window.reset(); }

    // The data sets' files, outside the working directory (the run's output folder).
    ScratchDir data, start, tmp, home;
    ScopedEnvironment environment;
    ScopedWorkingDirectory inStart{start.path()};
    TestPictureGnuplot gnuplot;
    ScopedGnuplotRunner useFakeGnuplot{&gnuplot};
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    MRCDataHandler* registry = nullptr;
    int base = 0;
};

// Closed information windows delete themselves later (Qt::WA_DeleteOnClose); their destruction
// releases the data set and moves the current one. In the program the event loop does this.
// A window's destruction may post the deletion of its frame: twice.
inline void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QAction* findAction(QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// Triggers the action as a user does, after checking that the window offers it.
inline void triggerOffered(QWidget& window, const char* text)
{
    QAction* action = findAction(window, QString::fromLatin1(text));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << text;
    action->trigger();
    QCoreApplication::processEvents();
}

// Reconstructs the current tilt series through the menu and makes the new volume current with a
// click on its information window, as a user does before opening its 3D viewer. The volume's
// handle, or -1 after a failure.
inline int reconstructAndClickItsWindow(MainWindow& window, MRCDataHandler& registry)
{
    triggerOffered(window, "&3D interpolation");
    const int volume = registry.getCurrentHandle();
    if (volume < 0 || registry.getType(unsigned(volume)) != int(mrcH::MRCVOLUME)) {
        ADD_FAILURE() << "the reconstruction made no volume";
        return -1;
    }
    VolumeInfoWidget* info = window.windowHub()->getInfoWidgetReference(unsigned(volume));
    if (!info) {
        ADD_FAILURE() << "the volume has no information window";
        return -1;
    }
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    return volume;
}
