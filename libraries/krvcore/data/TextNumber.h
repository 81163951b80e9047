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

}  // namespace TextNumber
