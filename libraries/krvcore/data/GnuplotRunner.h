// The one place where the system starts gnuplot on a script it has written.
#pragma once

#include <memory>
#include <string>

#include "tyxcore/TyxExport.h"

// A gnuplot run started without waiting for its end; deleting an unfinished run ends gnuplot.
class KRV_EXPORT GnuplotRun {
public:
    GnuplotRun() = default;
    GnuplotRun(const GnuplotRun&) = delete;
    GnuplotRun& operator=(const GnuplotRun&) = delete;
    virtual ~GnuplotRun();
    // Never waits: true once gnuplot has ended, with what execute() would have returned in status.
    virtual bool finished(int* status) = 0;
};

// gnuplot is started synchronously as "gnuplot" followed by the script name, in the
// current working directory, where the scripts and the data files they read lie.
// Every caller goes through GnuplotRunner::run; tests install a runner of their own
// so that no test depends on gnuplot being installed or on the pictures it draws.
class KRV_EXPORT GnuplotRunner {
public:
    GnuplotRunner() = default;
    GnuplotRunner(const GnuplotRunner&) = delete;
    GnuplotRunner& operator=(const GnuplotRunner&) = delete;
    virtual ~GnuplotRunner();

    // Runs gnuplot on the script and waits for it. Returns gnuplot's exit status
    // (0: success), or -1 when it could not be started or did not exit normally.
    virtual int execute(const std::string& scriptName);
    // Starts gnuplot on the script and returns without waiting, so that a window can go on
    // drawing while gnuplot fits its curves. This default runs execute() to its end first (a
    // runner of a test, which draws at once, needs nothing more); the real command starts the
    // process and leaves it running.
    virtual std::unique_ptr<GnuplotRun> start(const std::string& scriptName);

    // Runs the installed runner on the script; a failure is logged with the script
    // name and the exit status. True when gnuplot exited with status 0.
    static bool run(const std::string& scriptName);
    // The same, for callers that tell "gnuplot could not be started" (-1) from a failed
    // script: the installed runner's exit status, a failure logged as by run().
    static int runForStatus(const std::string& scriptName);
    // The installed runner's start. The caller polls the run and reports its status.
    static std::unique_ptr<GnuplotRun> startRun(const std::string& scriptName);
    // Logs a failed run (status not 0) as run() does.
    static void reportStatus(const std::string& scriptName, int status);

    // Installs the runner that run() uses from now on (not owned; null reinstates the
    // real command) and returns the one installed before.
    static GnuplotRunner* install(GnuplotRunner* runner);

    // The command line handed to the command processor: "gnuplot " and the script
    // name, quoted for the shell when it holds anything but plain name characters.
    static std::string commandLine(const std::string& scriptName);
};
