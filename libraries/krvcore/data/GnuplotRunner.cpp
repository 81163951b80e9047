#include "krvcore/data/GnuplotRunner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "krvcore/data/KRVLogger.h"

extern char** environ;

namespace {

// The status execute() gives for a status of waitpid.
int exitStatusOf(int status)
{
    if (!WIFEXITED(status))
        return -1;
    // The shell reports 127 when it cannot find gnuplot; that is passed on as a failure like any other.
    return WEXITSTATUS(status);
}

// A run that has ended before it was handed out.
class EndedRun : public GnuplotRun {
public:
    explicit EndedRun(int status) : m_status(status) {}
    bool finished(int* status) override
    {
        *status = m_status;
        return true;
    }

private:
    int m_status;
};

// gnuplot started by the command processor on the command line of commandLine(), in a process
// group of its own, so that ending an unfinished run ends gnuplot and not only the shell.
class ProcessRun : public GnuplotRun {
public:
    explicit ProcessRun(pid_t pid) : m_pid(pid) {}
    ~ProcessRun() override
    {
        if (m_ended)
            return;
        kill(-m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    bool finished(int* status) override
    {
        if (!m_ended) {
            int raw = 0;
            const pid_t done = waitpid(m_pid, &raw, WNOHANG);
            if (done == 0 || (done < 0 && errno == EINTR))
                return false;
            m_ended = true;
            m_status = done == m_pid ? exitStatusOf(raw) : -1;
        }
        *status = m_status;
        return true;
    }

private:
    pid_t m_pid;
    bool m_ended = false;
    int m_status = -1;
};

// The real command: gnuplot through the command processor, waited for or left running.
class CommandGnuplotRunner : public GnuplotRunner {
public:
    std::unique_ptr<GnuplotRun> start(const std::string& scriptName) override
    {
        const std::string command = commandLine(scriptName);
        char shell[] = "/bin/sh", dashC[] = "-c";
        std::string line = command;
        char* argv[] = {shell, dashC, line.data(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, shell, nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0)
            return std::make_unique<EndedRun>(-1);
        return std::make_unique<ProcessRun>(pid);
    }
};

GnuplotRunner& realRunner()
{
    static CommandGnuplotRunner runner;
    return runner;
}

GnuplotRunner* g_installed = nullptr;

// The runner in force: a test's, else the real command.
GnuplotRunner& runnerInForce() { return g_installed ? *g_installed : realRunner(); }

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
    return status == -1 ? -1 : exitStatusOf(status);
}

GnuplotRun::~GnuplotRun() = default;

std::unique_ptr<GnuplotRun> GnuplotRunner::start(const std::string& scriptName)
{
    return std::make_unique<EndedRun>(execute(scriptName));
}

std::unique_ptr<GnuplotRun> GnuplotRunner::startRun(const std::string& scriptName)
{
    return runnerInForce().start(scriptName);
}

void GnuplotRunner::reportStatus(const std::string& scriptName, int status)
{
    if (status != 0)
        KRVLogger::getInstance()->log("gnuplot failed on \"" + scriptName + "\": exit status " +
                                          std::to_string(status),
                                      KRV::Warning, KRV::Information);
}

bool GnuplotRunner::run(const std::string& scriptName)
{
    return runForStatus(scriptName) == 0;
}

int GnuplotRunner::runForStatus(const std::string& scriptName)
{
    const int status = runnerInForce().execute(scriptName);
    reportStatus(scriptName, status);
    return status;
}

GnuplotRunner* GnuplotRunner::install(GnuplotRunner* runner)
{
    GnuplotRunner* previous = &runnerInForce();
    g_installed = runner;
    return previous;
}
