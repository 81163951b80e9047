// A gnuplot stand-in that takes its time, as gnuplot's fits over thousands of difference vectors
// do, without starting gnuplot.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "support/PicturesGnuplot.h"

// A gnuplot that takes its time, as gnuplot's fits over thousands of difference vectors do: waited
// for, it blocks for that time; started, it ends that time later without blocking anyone. Either way
// it then draws the pictures its script names. It counts the started runs that were ended (their
// run deleted) before they had drawn.
class SlowGnuplot : public PicturesGnuplot {
public:
    static constexpr int kMilliseconds = 1500;
    int endedUnfinished = 0;
    int execute(const std::string& scriptName) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kMilliseconds));
        return PicturesGnuplot::execute(scriptName);
    }
    std::unique_ptr<GnuplotRun> start(const std::string& scriptName) override
    {
        return std::make_unique<Run>(*this, scriptName);
    }

private:
    class Run : public GnuplotRun {
    public:
        Run(SlowGnuplot& gnuplot, std::string script)
            : m_gnuplot(gnuplot), m_script(std::move(script)),
              m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(kMilliseconds))
        {
        }
        ~Run() override
        {
            if (!m_drawn)
                ++m_gnuplot.endedUnfinished;
        }
        bool finished(int* status) override
        {
            if (std::chrono::steady_clock::now() < m_end)
                return false;
            if (!m_drawn)
                m_status = m_gnuplot.PicturesGnuplot::execute(m_script);
            m_drawn = true;
            *status = m_status;
            return true;
        }

    private:
        SlowGnuplot& m_gnuplot;
        std::string m_script;
        std::chrono::steady_clock::time_point m_end;
        bool m_drawn = false;
        int m_status = 0;
    };
};
