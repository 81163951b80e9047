// Reader of the fine-calibration table: rows of camera length, slope and intercept.
#include "krvcore/data/FineCalibrationImport.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <vector>

#include "krvcore/data/KRVLogger.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one number as strtod does in the C locale, whatever locale the process has: blanks skipped,
// the longest valid prefix taken, 0.0 when there is none. `pos` moves past what was taken.
double readCNumber(const std::string& line, std::size_t& pos)
{
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    std::size_t start = pos;
    // from_chars takes no '+' sign; strtod does.
    if (start < line.size() && line[start] == '+' &&
        !(start + 1 < line.size() && (line[start + 1] == '-' || line[start + 1] == '+')))
        ++start;
    double value = 0.0;
    const char* first = line.data() + start;
    const char* last = line.data() + line.size();
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    pos = static_cast<std::size_t>(result.ptr - line.data());
    if (result.ec == std::errc::result_out_of_range) {
        // strtod's results for a number beyond double: an infinity for a large magnitude, zero for a
        // tiny one (told apart by the sign of the exponent).
        const std::string taken(first, result.ptr);
        const std::size_t e = taken.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < taken.size() && taken[e + 1] == '-';
        const bool negative = taken[0] == '-';
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

}  // namespace

double** FineCalibrationImport::initFineCalibration(std::string fileName, int* count)
{
    // A folder opens like a file on Linux but reads as empty; it is no table either.
    std::error_code ignored;
    std::ifstream file;
    if (!std::filesystem::is_directory(fileName, ignored))
        file.open(fileName);
    if (!file.is_open()) {
        KRVLogger::getInstance()->log("Error while opening file. Fine calibration file does not exist.",
                                      KRV::Warning, KRV::Information);
        return nullptr;
    }

    std::vector<std::array<double, 3>> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        std::size_t pos = 0;
        std::array<double, 3> row{};
        for (double& value : row)
            value = readCNumber(line, pos);
        rows.push_back(row);
    }
    if (rows.empty())
        return nullptr;

    double** table = new double*[rows.size()]();
    try {
        for (std::size_t i = 0; i < rows.size(); ++i)
            table[i] = new double[3]{rows[i][0], rows[i][1], rows[i][2]};
    } catch (...) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            delete[] table[i];
        delete[] table;
        throw;
    }
    *count = static_cast<int>(rows.size());
    return table;
}
