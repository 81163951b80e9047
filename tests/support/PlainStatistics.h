// Minimum, maximum, mean and standard deviation about the mean of some values, taken the plain way:
// the reference for the density fields (amin, amax, amean, rms) of MRC headers.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

struct PlainStatistics {
    double minimum = 0.0, maximum = 0.0, mean = 0.0, rms = 0.0;
};

template <typename Values>
PlainStatistics plainStatisticsOf(const Values& values)
{
    PlainStatistics s;
    if (values.empty())
        return s;
    long double sum = 0;
    s.minimum = s.maximum = double(*values.begin());
    for (const auto& v : values) {
        s.minimum = std::min(s.minimum, double(v));
        s.maximum = std::max(s.maximum, double(v));
        sum += double(v);
    }
    const long double mean = sum / values.size();
    long double squares = 0;
    for (const auto& v : values)
        squares += (double(v) - mean) * (double(v) - mean);
    s.mean = double(mean);
    s.rms = double(std::sqrt(squares / values.size()));
    return s;
}
