/*
 * Creates the one logger on first use and, at static destruction, silences it instead of freeing
 * it. getInstance hands the new logger to the static destroyer, whose destructor calls shutDown.
 * That drops the observer, so a later log call through a kept pointer finds none and forwards
 * nothing.
 */
#include "krvcore/data/KRVLogger.h"

#include <iostream>

KRVLogObserver::~KRVLogObserver() = default;

KRVLogger* KRVLogger::m_LoggerInstance = nullptr;
KRVLoggerDestroyer KRVLogger::m_destroyer;

KRVLoggerDestroyer::~KRVLoggerDestroyer()
{
    // Null when the logger was not created before exit; there is then nothing to silence.
    if (m_logger)
        m_logger->shutDown();
}

KRVLogger::KRVLogger()
{
    std::cout << "  >> constructor KRVLogger" << std::endl;
    std::cout << "  << constructor KRVLogger" << std::endl;
}

void KRVLogger::shutDown()
{
    std::cout << "  >> destructor KRVLogger" << std::endl;
    // The observer is not owned, so it is forgotten here and not deleted.
    m_observer = nullptr;
    std::cout << "  << destructor KRVLogger" << std::endl;
}

KRVLogger* KRVLogger::getInstance()
{
    if (!m_LoggerInstance) {
        // Never freed: see shutDown. It stays reachable through this pointer.
        m_LoggerInstance = new KRVLogger();
        m_destroyer.SetSingleton(m_LoggerInstance);
    }
    return m_LoggerInstance;
}

void KRVLogger::testAllLogMessage()
{
    using namespace KRV;
    log("----------- Test all log message ----------------", Normal, Information);
    // Relies on the default arguments, so it reaches the observer as Normal and Information.
    log("test without type");
    log("test KRV::Normal", Normal, Information);
    log("test KRV::Important", Important, Information);
    log("test KRV::Warning", Warning, Information);
    log("test KRV::Critical", Critical, Information);
    log("test KRV::Error", Error, Information);
    log("test KRV::Debug", Debug, Information);
    log("test KRV::Debug , KRV::ObjectControl", Debug, ObjectControl);
    log("test KRV::Debug , KRV::MethodControl", Debug, MethodControl);
    log("test KRV::Debug , KRV::LoopControl", Debug, LoopControl);
    log("test KRV::Debug , KRV::Test_misc", Debug, Test_misc);
    log("test KRV::Debug , KRV::Gui_Interaction", Debug, Gui_Interaction);
    log("test KRV::Debug , KRV::Information", Debug, Information);
    log("----------- END Test all log message ----------------", Normal, Information);
}
