// Switches the process to a German locale (decimal comma) for one test, as a Qt application does.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/ScratchDir.h"

// Debian images often carry no compiled German locale; one is built with localedef into a scratch
// folder and found through LOCPATH. `active()` is false when that is impossible here.
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_previous = old ? old : "C";
        const char* locpath = std::getenv("LOCPATH");
        m_hadLocpath = locpath != nullptr;
        if (locpath)
            m_previousLocpath = locpath;
        if (trySwitch())
            return;
        const std::string build = "localedef -i de_DE -f UTF-8 '" + m_dir.file("de_DE.UTF-8") +
                                  "' >/dev/null 2>&1";
        if (std::system(build.c_str()) != -1) {
            setenv("LOCPATH", m_dir.path().c_str(), 1);
            trySwitch();
        }
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_hadLocpath)
            setenv("LOCPATH", m_previousLocpath.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return m_active; }

private:
    bool trySwitch()
    {
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            return false;
        m_active = std::localeconv()->decimal_point[0] == ',';
        return m_active;
    }

    ScratchDir m_dir;
    std::string m_previous;
    std::string m_previousLocpath;
    bool m_hadLocpath = false;
    bool m_active = false;
};
