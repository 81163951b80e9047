// One reflection of an HKL list as the comparison viewer reads it: indices, intensity, sigma, sixth column.
#pragma once

#include <tuple>

struct HKLRecord {
    short h = 0;
    short k = 0;
    short l = 0;
    double intensity = 0.0;
    double sigma = 0.0;   // carried along, used by no computation
    short sixth = 0;      // the optional sixth column (a batch number in HKLF 4), read by nothing

    bool sameHKL(const HKLRecord& other) const { return h == other.h && k == other.k && l == other.l; }
};

// Lists are ordered by h, then k, then l, each as a signed number.
inline bool hklLess(const HKLRecord& a, const HKLRecord& b)
{
    return std::tie(a.h, a.k, a.l) < std::tie(b.h, b.k, b.l);
}
