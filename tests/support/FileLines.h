// The lines of a text file as a reader of that file sees them, without their line ends.
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> linesOfFile(const std::string& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
