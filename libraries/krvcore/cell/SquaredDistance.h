// Neighbour tests on squared distances that answer exactly as `Point::distTo(...) < eps` does.
#pragma once

#include <cmath>
#include <limits>

// The smallest double L for which std::sqrt(L) < eps fails. Since the rounded square root is
// monotonic, std::sqrt(s) < eps holds exactly when s < L, for every double s (NaN included),
// so the neighbour tests skip the square root without changing a single answer. eps * eps
// alone is not enough: rounding can put it one double either side of L.
inline double squaredRadiusLimit(double eps)
{
    // sqrt(s) is never below a radius of 0, a negative one or NaN, and no sum of squares
    // is below 0.
    if (!(eps > 0.0))
        return 0.0;
    const double inf = std::numeric_limits<double>::infinity();
    const auto below = [eps](double s) { return std::sqrt(s) < eps; };
    double limit = eps * eps;
    // A few steps at most: eps * eps and the root are both correctly rounded.
    while (limit > 0.0 && !below(std::nextafter(limit, 0.0)))
        limit = std::nextafter(limit, 0.0);
    while (below(limit))
        limit = std::nextafter(limit, inf);
    return limit;
}

// The squared distance summed as Point::distTo sums it (dimension 0 first, no fused
// multiply-add), so comparing it with squaredRadiusLimit gives distTo's answer bit for bit.
inline double squaredDistance3(const double* a, const double* b)
{
    const double d0 = a[0] - b[0];
    const double d1 = a[1] - b[1];
    const double d2 = a[2] - b[2];
    double sum = 0.0;
    sum += d0 * d0;
    sum += d1 * d1;
    sum += d2 * d2;
    return sum;
}
