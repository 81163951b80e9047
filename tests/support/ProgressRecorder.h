// Records what a computation reports through the progress protocol, for tests of steps and messages.
#pragma once

#include <cstdint>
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

// Records the work reports that a loop sends (done of total) as fractions, for tests of the
// progress that comes from inside loops.
struct WorkRecorder {
    std::vector<double> fractions;

    TyxWorkDone report()
    {
        return [this](std::uint64_t done, std::uint64_t total) {
            fractions.push_back(total == 0 ? 1.0 : double(done) / double(total));
        };
    }
    // Never back, and ends with the whole.
    bool risesToTheWhole() const
    {
        for (std::size_t i = 1; i < fractions.size(); ++i)
            if (fractions[i] < fractions[i - 1])
                return false;
        return !fractions.empty() && fractions.back() == 1.0;
    }
    // Reports strictly between the start and the whole: what moved while the loops ran.
    long inside() const
    {
        long n = 0;
        for (double f : fractions)
            n += f > 0.0 && f < 1.0 ? 1 : 0;
        return n;
    }
};
