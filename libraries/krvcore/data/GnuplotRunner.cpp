#include "krvcore/data/GnuplotRunner.h"

#include <sys/wait.h>

#include <cstdlib>

#include "krvcore/data/KRVLogger.h"

namespace {

GnuplotRunner& realRunner()
{
    static GnuplotRunner runner;
    return runner;
}

GnuplotRunner* g_installed = nullptr;

bool isPlainNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '/';
}

}  // namespace

GnuplotRunner::~GnuplotRunner() = default;

std::string GnuplotRunner::commandLine(const std::string& scriptName)
{
    bool plain = !scriptName.empty();
    for (char c : scriptName)
        plain = plain && isPlainNameCharacter(c);
    if (plain)
        return "gnuplot " + scriptName;
    // Single quotes keep every byte literal; a quote inside ends, escapes and reopens them.
    std::string quoted = "'";
    for (char c : scriptName) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return "gnuplot " + quoted + "'";
}

int GnuplotRunner::execute(const std::string& scriptName)
{
    const int status = std::system(commandLine(scriptName).c_str());
    if (status == -1 || !WIFEXITED(status))
        return -1;
    // The shell reports 127 when it cannot find gnuplot; that is passed on as a failure like any other.
    return WEXITSTATUS(status);
}

bool GnuplotRunner::run(const std::string& scriptName)
{
    return runForStatus(scriptName) == 0;
}

int GnuplotRunner::runForStatus(const std::string& scriptName)
{
    GnuplotRunner* runner = g_installed ? g_installed : &realRunner();
    const int status = runner->execute(scriptName);
    if (status != 0)
        KRVLogger::getInstance()->log("gnuplot failed on \"" + scriptName + "\": exit status " +
                                          std::to_string(status),
                                      KRV::Warning, KRV::Information);
    return status;
}

GnuplotRunner* GnuplotRunner::install(GnuplotRunner* runner)
{
    GnuplotRunner* previous = g_installed ? g_installed : &realRunner();
    g_installed = runner;
    return previous;
}
