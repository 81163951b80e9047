// A text file written for gnuplot: the whole file replaced, numbers in the classic locale.
#pragma once

#include <fstream>
#include <string>
#include <vector>

// A text file that the caller writes through stream(); close() says whether all of it was written
// and logs an error when not.
class TextFile {
public:
    explicit TextFile(std::string name);
    std::ofstream& stream() { return m_out; }
    bool close();

private:
    std::string m_name;
    std::ofstream m_out;
};

// Writes the lines, each with a line end, replacing the file; false, and logged, when the file
// cannot be written whole.
bool writeTextLines(const std::string& name, const std::vector<std::string>& lines);
