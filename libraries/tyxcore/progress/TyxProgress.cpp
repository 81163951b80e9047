#include "tyxcore/progress/TyxProgress.h"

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
