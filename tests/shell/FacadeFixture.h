// The operations facade on a fake main window with its hub and recording services, for the tests of
// the facade's operations.
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "WindowDoubles.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "support/LogRecorder.h"

// The fake main window, also noting the label of every progress display.
class LabelRecordingView : public FakeShellView {
public:
    void DisplayProgress(int value, const QString& label, int minimum, int maximum) override
    {
        FakeShellView::DisplayProgress(value, label, minimum, maximum);
        labels << label;
    }
    QStringList labels;
};

// The facade with a fake main window and its hub; torn down in the main window's order, so every
// information window the facade opened releases its data set.
struct FacadeFixture {
    FacadeFixture()
        : hub(std::make_unique<UiInstanceHandler>(&mainWindow)),
          facade(std::make_unique<AppInterface>(&mainWindow, hub.get()))
    {
        mainWindow.hub = hub.get();
    }
    ~FacadeFixture()
    {
        facade.reset();
        mainWindow.closeDataInspector();
        hub.reset();
        mainWindow.hub = nullptr;
    }

    // Registers a data set of this test.
    int add(TyxMRCData* data, const QString& fileName) { return registered.add(data, fileName); }

    // The information window the facade opened for a handle, or null.
    VolumeInfoWidget* infoWindow(int handle) const { return hub->getInfoWidgetReference(unsigned(handle)); }
    MRCDataHandler* registry() const { return MRCDataHandler::getInstance(); }
    // The texts of the log in order, for tests of the order of messages.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const LogRecorder::Entry& e : log.entries)
            out.push_back(e.text);
        return out;
    }

    // The messages meant for the user: everything but Debug.
    std::size_t messages() const
    {
        return std::size_t(std::count_if(log.entries.begin(), log.entries.end(),
                                         [](const LogRecorder::Entry& e) { return e.type != KRV::Debug; }));
    }

    RecordingViewerServices viewers;
    RegisteredDataSets registered;
    LabelRecordingView mainWindow;
    std::unique_ptr<UiInstanceHandler> hub;
    std::unique_ptr<AppInterface> facade;
    LogRecorder log;
};
