// Difference vectors of a synthetic reflection lattice, the input the benchmarks time.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"

// Reflections of a slightly oblique lattice (pixels), jittered, inside a sphere of radius 40,
// and the difference vectors of their pairs in pair order, at most `count` of them.
inline std::vector<std::unique_ptr<ClusterPoint<double>>> syntheticDifferenceVectors(std::size_t count)
{
    const double a[3] = {7.1, 0.3, 0.2}, b[3] = {0.5, 8.3, -0.4}, c[3] = {0.2, 0.6, 9.7};
    std::mt19937 rng(2024);
    std::normal_distribution<double> jitter(0.0, 0.3);
    std::vector<std::array<double, 3>> reflections;
    for (int h = -6; h <= 6; ++h)
        for (int k = -6; k <= 6; ++k)
            for (int l = -6; l <= 6; ++l) {
                std::array<double, 3> r;
                for (int i = 0; i < 3; ++i)
                    r[std::size_t(i)] = h * a[i] + k * b[i] + l * c[i] + jitter(rng);
                if (std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) < 40.0)
                    reflections.push_back(r);
            }
    std::vector<std::unique_ptr<ClusterPoint<double>>> vectors;
    for (std::size_t i = 0; i < reflections.size() && vectors.size() < count; ++i)
        for (std::size_t j = i + 1; j < reflections.size() && vectors.size() < count; ++j) {
            const double d[3] = {reflections[j][0] - reflections[i][0], reflections[j][1] - reflections[i][1],
                                 reflections[j][2] - reflections[i][2]};
            vectors.emplace_back(new ClusterPoint<double>(d, 3, -1));
        }
    return vectors;
}

// The vectors above in a cubic grid of the given edge, as the cell determination bins them. The
// grid copies the points; the originals stay owned here.
struct SyntheticVectorGrid {
    SyntheticVectorGrid(std::size_t count, int edge) : vectors(syntheticDifferenceVectors(count))
    {
        for (auto& v : vectors)
            raw.push_back(v.get());
        grid = std::make_unique<CubicGrid<ClusterPoint<double>>>(&raw, edge);
    }

    std::vector<std::unique_ptr<ClusterPoint<double>>> vectors;
    std::vector<ClusterPoint<double>*> raw;
    std::unique_ptr<CubicGrid<ClusterPoint<double>>> grid;
};
