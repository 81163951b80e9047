// The process-wide logger: forwards every message to the one registered observer.
#pragma once

#include <string>

#include "tyxcore/TyxExport.h"

namespace KRV {
enum MessageType : int { Normal = 0, Important = 1, Critical = 2, Error = 3, Debug = 4, Warning = 5 };
enum DebugMessageType : int {
    ObjectControl = 0,
    MethodControl = 1,
    LoopControl = 2,
    Test_misc = 3,
    Gui_Interaction = 4,
    Information = 5
};
}  // namespace KRV

class KRV_EXPORT KRVLogObserver {
public:
    KRVLogObserver() = default;
    virtual ~KRVLogObserver();
    // `text` is valid only during the call.
    virtual void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType) = 0;
};

class KRV_EXPORT KRVLogObservable {
public:
    KRVLogObservable() = default;
    // Replaces any observer registered before; null unregisters. Never owned.
    void registerObserver(KRVLogObserver* observer) { m_observer = observer; }

protected:
    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType)
    {
        if (m_observer)
            m_observer->broadcastLog(text, type, debugType);
    }

    KRVLogObserver* m_observer = nullptr;
};

class KRVLogger;

class KRV_EXPORT KRVLoggerDestroyer {
public:
    // constexpr: constant-initialised, so an early getInstance from another static is kept.
    constexpr explicit KRVLoggerDestroyer(KRVLogger* logger = nullptr) : m_logger(logger) {}
    ~KRVLoggerDestroyer();
    void SetSingleton(KRVLogger* logger) { m_logger = logger; }

    KRVLoggerDestroyer(const KRVLoggerDestroyer&) = delete;
    KRVLoggerDestroyer& operator=(const KRVLoggerDestroyer&) = delete;

private:
    KRVLogger* m_logger;
};

class KRV_EXPORT KRVLogger : public KRVLogObservable {
public:
    static KRVLogger* getInstance();

    void log(const char* text, KRV::MessageType type = KRV::Normal,
             KRV::DebugMessageType debugType = KRV::Information)
    {
        broadcastLog(text, type, debugType);
    }
    void log(std::string text, KRV::MessageType type = KRV::Normal,
             KRV::DebugMessageType debugType = KRV::Information)
    {
        broadcastLog(text.c_str(), type, debugType);
    }

    void testAllLogMessage();

    KRVLogger(const KRVLogger&) = delete;
    KRVLogger& operator=(const KRVLogger&) = delete;

private:
    friend class KRVLoggerDestroyer;
    KRVLogger();
    ~KRVLogger() = default;

    // Called at static destruction. Classes keep copies of the logger pointer and
    // objects destroyed after the destroyer may still log, so the instance stays
    // valid for the rest of the process and only stops forwarding.
    void shutDown();

    static KRVLogger* m_LoggerInstance;
    static KRVLoggerDestroyer m_destroyer;
};
