// Numbers in text read as strtod reads them in the C locale, whatever locale the process has.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace TextNumber {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks skipped, the longest valid prefix taken, 0.0 when there is none; `pos` moves past what
// was taken. `found`, when given, says whether a number was there.
inline double readNumber(const std::string& line, std::size_t& pos, bool* found = nullptr)
{
    if (found)
        *found = false;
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
    if (found)
        *found = true;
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

// The first `count` blank-separated fields of the line as finite numbers, each field wholly a number
// ("2.5x" is none). False when a field is missing, is no number or is not finite, and, with
// `nothingElse`, when anything but blanks follows them.
inline bool readFields(const std::string& line, double* values, int count, bool nothingElse)
{
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        bool found = false;
        values[i] = readNumber(line, pos, &found);
        if (!found || !std::isfinite(values[i]))
            return false;
        if (pos < line.size() && !isBlank(line[pos]))
            return false;
    }
    while (nothingElse && pos < line.size()) {
        if (!isBlank(line[pos++]))
            return false;
    }
    return true;
}

}  // namespace TextNumber
