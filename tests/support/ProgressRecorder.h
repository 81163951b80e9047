// Records what a computation reports through the progress protocol, for tests of steps and messages.
#pragma once

#include <string>
#include <vector>

#include "tyxcore/progress/TyxProgress.h"

class ProgressRecorder : public TyxProgressObserver {
public:
    void setSteps(int steps, std::string text) override
    {
        TyxProgressObserver::setSteps(steps, text);
        labels.push_back(text);
    }
    void updateStep(int step) override { updates.push_back(step); }
    void logMessage(const char* text, Tyx::MessageType type) override
    {
        messages.emplace_back(text);
        types.push_back(type);
    }

    std::vector<std::string> labels;
    std::vector<int> updates;
    std::vector<std::string> messages;
    std::vector<Tyx::MessageType> types;
};
