// Progress and cancel protocol between long computations and the one observer that watches them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tyxcore/TyxExport.h"

namespace Tyx {
// Values follow KRV::MessageType so that an observer can pass them on unchanged.
enum MessageType : int { Normal = 0, Important = 1, Critical = 2, Error = 3, Debug = 4, Warning = 5 };
}

class TYX_EXPORT TyxProgressObserver {
public:
    TyxProgressObserver() = default;
    TyxProgressObserver(const TyxProgressObserver&) = default;
    TyxProgressObserver& operator=(const TyxProgressObserver&) = default;
    virtual ~TyxProgressObserver();

    virtual void setSteps(int steps, std::string text);
    virtual void updateStep(int step) = 0;
    virtual void logMessage(const char* text, Tyx::MessageType type) = 0;

    void cancel() { m_canceled = true; }
    bool canceled() const { return m_canceled; }
    int steps() const { return m_steps; }

protected:
    bool m_canceled = false;
    int m_steps = 0;
};

class TYX_EXPORT TyxProgressObservable {
public:
    TyxProgressObservable() = default;

    // Replaces any observer registered before; null unregisters. Never owned.
    void registerObserver(TyxProgressObserver* observer) { m_observer = observer; }

protected:
    void setSteps(int steps, std::string text);
    void updateStep(int step);
    bool canceled() const;
    void logMessage(const char* text, Tyx::MessageType type = Tyx::Normal);

    TyxProgressObserver* m_observer = nullptr;
};

// Work done of a total, reported from inside a loop by code that is no observable itself (a grid,
// a clustering) to the computation that turns it into steps. Empty when nobody listens; the
// loops call it every so many turns, not on every turn, and the receiver reports a step only
// when it moves.
using TyxWorkDone = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The share [from, to] (fractions of the whole, 0 <= from <= to <= 1) of a piece of work as a
// work report of its own: its done / total lands in proportion between from and to. Empty when
// whole is empty.
TYX_EXPORT TyxWorkDone tyxWorkShare(const TyxWorkDone& whole, double from, double to);

// Reports done / total when done is a multiple of every (every > 0): how a loop reports every so
// many turns instead of on each.
inline void tyxReportEvery(const TyxWorkDone& progress, std::uint64_t done, std::uint64_t total, std::uint64_t every)
{
    if (progress && done % every == 0)
        progress(done, total);
}
