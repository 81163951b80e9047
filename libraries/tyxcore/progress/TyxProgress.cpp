/*
 * Passes progress, log and cancel calls on to the registered observer; with none registered they
 * do nothing and canceled gives false. tyxWorkShare maps the report of a partial job into its
 * share of the whole.
 */
#include "tyxcore/progress/TyxProgress.h"

#include <algorithm>
#include <utility>

TyxProgressObserver::~TyxProgressObserver() = default;

void TyxProgressObserver::setSteps(int steps, std::string /*text*/)
{
    m_steps = steps;
}

void TyxProgressObservable::setSteps(int steps, std::string text)
{
    if (m_observer)
        m_observer->setSteps(steps, std::move(text));
}

void TyxProgressObservable::updateStep(int step)
{
    if (m_observer)
        m_observer->updateStep(step);
}

bool TyxProgressObservable::canceled() const
{
    return m_observer != nullptr && m_observer->canceled();
}

void TyxProgressObservable::logMessage(const char* text, Tyx::MessageType type)
{
    if (m_observer)
        m_observer->logMessage(text, type);
}

TyxWorkDone tyxWorkShare(const TyxWorkDone& whole, double from, double to)
{
    if (!whole)
        return TyxWorkDone();
    // Fine enough that a share of a thousandth still moves through a thousand steps.
    constexpr std::uint64_t kWhole = std::uint64_t(1) << 30;
    return [whole, from, to](std::uint64_t done, std::uint64_t total) {
        // An empty job counts as finished, and done beyond total is held at the end of the share.
        // For a share of 0.25 to 0.75, 1 of 2 reports 0.5 * kWhole.
        const double fraction = total == 0 ? 1.0 : double(std::min(done, total)) / double(total);
        whole(std::uint64_t((from + (to - from) * fraction) * double(kWhole)), kWhole);
    };
}
