// Runs a reader of another program (a Python script under tests/interchange/) on files the core
// wrote, so that a fault shared by our writer and our reader cannot hide.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

// Debian's python3 (the one the python3-* packages install into), or empty when there is none.
inline std::string systemPython3()
{
    const std::string path = KRV_SYSTEM_PYTHON3;
    return !path.empty() && access(path.c_str(), X_OK) == 0 ? path : std::string();
}

struct ReaderRun {
    int exitStatus = -1;  // -1: the script could not be run at all
    std::string output;   // standard output and standard error together
};

// Runs tests/interchange/<script> with the arguments (file names without quotes in them).
inline ReaderRun runIndependentReader(const std::string& script, const std::vector<std::string>& arguments)
{
    ScratchDir dir;
    std::string command = "'" + systemPython3() + "' '" + std::string(KRV_TEST_SOURCE_DIR) + "/interchange/" + script + "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    command += " > '" + dir.file("output.txt") + "' 2>&1";
    ReaderRun run;
    const int status = std::system(command.c_str());
    if (status != -1 && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    run.output = ScratchDir::read(dir.file("output.txt"));
    return run;
}

// The numbers of the reader's lines that begin with `key` ("key value value ..."), in their order.
inline std::vector<std::vector<double>> readerLines(const std::string& output, const std::string& key)
{
    std::vector<std::vector<double>> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::string first;
        if (!(fields >> first) || first != key)
            continue;
        std::vector<double> numbers;
        double v = 0.0;
        while (fields >> v)
            numbers.push_back(v);
        found.push_back(numbers);
    }
    return found;
}
