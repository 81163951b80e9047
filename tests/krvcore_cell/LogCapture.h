// Records what reaches the logger while it lives; tests of the cell classes use it.
#pragma once

#include <string>
#include <vector>

#include "krvcore/data/KRVLogger.h"

// Keeps logger messages in arrival order from construction to destruction, so a test can run code
// and then search what was logged.
struct LoggedMessage {
    std::string text;
    KRV::MessageType type;
    KRV::DebugMessageType debugType;
};

class LogCapture : public KRVLogObserver {
public:
    LogCapture() { KRVLogger::getInstance()->registerObserver(this); }
    ~LogCapture() override { KRVLogger::getInstance()->registerObserver(nullptr); }
    // A copy's destructor would also register null, ending the original's capture early.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType) override
    {
        // The string copies the characters, so text must not be null but may be reused afterwards.
        messages.push_back({text, type, debugType});
    }
    // Case-sensitive substring match; debugType is ignored.
    bool contains(const std::string& part, KRV::MessageType type) const
    {
        for (const LoggedMessage& m : messages)
            if (m.type == type && m.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<LoggedMessage> messages;
};
