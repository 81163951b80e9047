// Test double for the gnuplot command: records the scripts it is asked to run, never starts gnuplot.
#pragma once

#include <string>
#include <vector>

#include "krvcore/data/GnuplotRunner.h"

class RecordingGnuplot : public GnuplotRunner {
public:
    explicit RecordingGnuplot(int exitStatus = 0) : status(exitStatus) {}

    int execute(const std::string& scriptName) override
    {
        scripts.push_back(scriptName);
        return status;
    }

    int status;
    std::vector<std::string> scripts;
};

// Installs a gnuplot runner for one scope and reinstates the one before.
class ScopedGnuplotRunner {
public:
    explicit ScopedGnuplotRunner(GnuplotRunner* runner) : m_previous(GnuplotRunner::install(runner)) {}
    ~ScopedGnuplotRunner() { GnuplotRunner::install(m_previous); }
    ScopedGnuplotRunner(const ScopedGnuplotRunner&) = delete;
    ScopedGnuplotRunner& operator=(const ScopedGnuplotRunner&) = delete;

private:
    GnuplotRunner* m_previous;
};
