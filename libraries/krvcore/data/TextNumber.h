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

// The text without the blanks (isBlank) at its two ends.
inline std::string trimmed(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The power of ten of the first non-zero digit of a decimal number's text ("0.0012" gives -3,
// "12e5" 6), from its digits, point and exponent alone, however many digits it has. A text without
// a non-zero digit gives -1 (it is zero).
inline long long decimalMagnitude(const char* first, const char* last)
{
    const char* p = first;
    if (p < last && (*p == '-' || *p == '+'))
        ++p;
    long long magnitude = 0;
    bool found = false;
    long long integerDigits = 0;
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
        if (!found && *p != '0') {
            found = true;
            integerDigits = 0;
        }
        if (found)
            ++integerDigits;
    }
    if (found)
        magnitude = integerDigits - 1;
    if (p < last && *p == '.') {
        long long place = 0;
        for (++p; p < last && *p >= '0' && *p <= '9'; ++p) {
            ++place;
            if (!found && *p != '0') {
                found = true;
                magnitude = -place;
            }
        }
    }
    if (!found)
        return -1;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < last && (*p == '-' || *p == '+'))
            negativeExponent = *p++ == '-';
        // Held far beyond any double's range, so that no exponent text overflows the sum.
        const long long limit = 1000000000;
        long long exponent = 0;
        for (; p < last && *p >= '0' && *p <= '9'; ++p)
            exponent = exponent < limit ? exponent * 10 + (*p - '0') : limit;
        magnitude += negativeExponent ? -exponent : exponent;
    }
    return magnitude;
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
        // tiny one. Subnormal values are no error of from_chars, so what is left below 1 is nearer
        // to 0 than to any double.
        const bool negative = *first == '-';
        if (decimalMagnitude(first, result.ptr) < 0)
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
