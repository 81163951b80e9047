/*
 * Fills the logging settings with their starting values, prints them, and converts debug types
 * between an array of flags and a bit mask. Bit i of the mask stands for debug type i, the same
 * number debugTypeName takes. Construction sets the defaults first and then prints them, because
 * print reads those fields.
 */
#include "shell/KRV3dSettings.h"

#include <QDateTime>

#include <iostream>

KRV3dSettings::KRV3dSettings()
{
    std::cout << ">> constructor KRV3dSettings" << std::endl;
    setDefaults();
    print();
    std::cout << "<< constructor KRV3dSettings" << std::endl;
}

KRV3dSettings::~KRV3dSettings()
{
    std::cout << ">> destructor KRV3dSettings" << std::endl;
    std::cout << "<< destructor KRV3dSettings" << std::endl;
}

void KRV3dSettings::setDefaults()
{
    // One time stamp serves both names, so a run's log and debug file can be matched. It has no
    // colons, which some file systems refuse in names, and it counts whole seconds: two objects
    // made within the same second get equal names.
    const std::string stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_hh-mm-ss").toStdString();
    logToWindow = true;
    logToConsole = true;
    logToFile = true;
    logFileName = "log_KRV3D_run_" + stamp + ".log";
    logWarnings = true;
    warningAsMessageBox = false;
    logDebug = true;
    logToDebugFile = true;
    debugLogFileName = "log_KRV3D_run_" + stamp + ".debug";
    // 19 is 16 + 2 + 1, so bits 0, 1 and 4 are set; print shows 1 for those types and 0 for 2, 3
    // and 5.
    debugTypeMask = 19;  // ObjectControl, MethodControl, Gui_Interaction
}

std::string KRV3dSettings::debugTypeName(int type)
{
    switch (type) {
    case 0:
        return "KRV::ObjectControl";
    case 1:
        return "KRV::MethodControl";
    case 2:
        return "KRV::LoopControl";
    case 3:
        return "KRV::Test_misc";
    case 4:
        return "KRV::Gui_Interaction";
    case 5:
        return "KRV::Information";
    default:
        return "SHOULD NOT HAPPEN";
    }
}

int KRV3dSettings::boolArrayToMask(const bool* flags, int n)
{
    unsigned int mask = 0;
    // Stopping before bit 31 keeps the sign bit clear, so the result is never negative; flags from
    // index 31 on are dropped. The flags true, true, false, false, true give 1 + 2 + 16 = 19.
    for (int i = 0; i < n && i < 31; ++i) {
        if (flags[i])
            mask |= 1u << i;
    }
    return static_cast<int>(mask);
}

// The caller provides room for n flags, and all of them are overwritten; those from index 32 on
// become false.
void KRV3dSettings::maskToBoolArray(bool* flags, int n, int mask)
{
    for (int i = 0; i < n; ++i)
        flags[i] = isBitSet(i, mask);
}

bool KRV3dSettings::isBitSet(int index, int mask)
{
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so such an
    // index answers false. The unsigned cast below keeps a negative mask's sign out of the shift.
    if (index < 0 || index >= 32)
        return false;
    return ((static_cast<unsigned int>(mask) >> index) & 1u) != 0;
}

void KRV3dSettings::print() const
{
    std::cout << "\n"
              << " ###### KRV3dSettings: PRINT #######\n"
              << " Logging: Ausgabe in LogWindow       : " << logToWindow << "\n"
              << " Logging: Ausgabe in der Konsole     : " << logToConsole << "\n"
              << " Logging: Ausgabe in Logdatei        : " << logToFile << "\n"
              << " Logging: Prefix der Logdatei        : " << logFileName << "\n"
              << " Logging: Ausgabe Debug aktiviert    : " << logDebug << "\n"
              << " Logging: Ausgabe Warnungen aktiviert: " << logWarnings << "\n"
              << " Logging: Warnung als Hinweisbox     : " << warningAsMessageBox << "\n"
              << " Logging: Aktierung der einzelnen Debug Level: (Gesamtwert " << debugTypeMask << ")\n";
    // The bound matches the last type debugTypeName knows; a new type needs a case there and a
    // higher bound here.
    for (int i = 0; i <= 5; ++i) {
        std::cout << "  Debug Level " << i << "  : " << isBitSet(i, debugTypeMask) << " ( " << debugTypeName(i)
                  << " )\n";
    }
    std::cout << " ###### KRV3dSettings #######\n" << std::endl;
}
