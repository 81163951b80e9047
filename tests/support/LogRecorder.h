// Records what the logger forwards while the recorder lives, for tests that check log messages.
#pragma once

#include <string>
#include <vector>

#include "krvcore/data/KRVLogger.h"

class LogRecorder : public KRVLogObserver {
public:
    struct Entry {
        std::string text;
        KRV::MessageType type;
        KRV::DebugMessageType debugType;
    };

    LogRecorder() { KRVLogger::getInstance()->registerObserver(this); }
    ~LogRecorder() override { KRVLogger::getInstance()->registerObserver(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    void broadcastLog(const char* text, KRV::MessageType type, KRV::DebugMessageType debugType) override
    {
        entries.push_back({text, type, debugType});
    }

    // Whether a message of that type contains the text.
    bool contains(const std::string& text, KRV::MessageType type) const
    {
        for (const Entry& e : entries) {
            if (e.type == type && e.text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    int count(KRV::MessageType type) const
    {
        int n = 0;
        for (const Entry& e : entries)
            n += e.type == type ? 1 : 0;
        return n;
    }

    std::vector<Entry> entries;
};
