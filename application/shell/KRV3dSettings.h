// The logging options of one run: which outputs the log routing writes to. Nothing is stored between runs.
#pragma once

#include <string>

class KRV3dSettings {
public:
    KRV3dSettings();
    ~KRV3dSettings();
    KRV3dSettings(const KRV3dSettings&) = delete;
    KRV3dSettings& operator=(const KRV3dSettings&) = delete;

    // Every field to its default; both file names carry one fresh time stamp.
    void setDefaults();
    std::string getLogFileName() const { return logFileName; }
    std::string getDebugLogFileName() const { return debugLogFileName; }

    // The name of a KRV::DebugMessageType value, "SHOULD NOT HAPPEN" for any other.
    static std::string debugTypeName(int type);
    // Bit i set for every set flag i of the n flags; 0 when n < 1. Flags from 31 on have no bit.
    static int boolArrayToMask(const bool* flags, int n);
    static void maskToBoolArray(bool* flags, int n, int mask);
    // Bit `index` of mask; false for a negative index or one of 32 or more.
    static bool isBitSet(int index, int mask);

    // The settings on standard output.
    void print() const;

    bool logToWindow;
    bool logToConsole;
    bool logToFile;
    std::string logFileName;
    bool logWarnings;  // shown and edited by the options dialog; no output consults it
    bool warningAsMessageBox;
    bool logDebug;  // shown and edited by the options dialog; no output consults it
    bool logToDebugFile;
    std::string debugLogFileName;
    int debugTypeMask;  // bit i: Debug messages of debug type i go to the console
};
