// The synthetic reconstruction the viewer benchmarks draw: nothing outside the recorded sphere, a
// weak noisy background falling off from the zero beam, and reflections on an oblique lattice as
// small bright blobs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Voxels x fastest, then y, then z. `top` is the brightest value: 255 for the 8-bit view, about
// 25 500 for the 16-bit values a reconstruction leaves; the background's noise takes the bits of a
// 32-bit generator state from `noiseShift` up.
template <typename T>
std::vector<T> diffractionVoxels(int nx, int ny, int nz, double top, int noiseShift)
{
    std::vector<T> voxels(std::size_t(nx) * std::size_t(ny) * std::size_t(nz), 0);
    const double cx = (nx - 1) / 2.0, cy = (ny - 1) / 2.0, cz = (nz - 1) / 2.0;
    const double radius = 0.48 * std::min({nx, ny, nz});
    std::uint32_t state = 7;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                state = state * 1664525u + 1013904223u;
                const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz));
                if (r > radius)
                    continue;
                const double glow = top * (60.0 / 255.0) * std::exp(-r / (0.04 * radius));
                voxels[(std::size_t(z) * ny + y) * nx + x] =
                    static_cast<T>(std::min(top, top / 127.5 + double(state >> noiseShift) + glow));
            }
    const double spacing = nx / 18.0;
    const double a[3] = {spacing, 0.1 * spacing, 0.05 * spacing}, b[3] = {-0.08 * spacing, 1.1 * spacing, 0.0},
                 c[3] = {0.1 * spacing, 0.07 * spacing, 0.9 * spacing};
    const int reach = int(radius / (0.8 * spacing)) + 1;
    for (int h = -reach; h <= reach; ++h)
        for (int k = -reach; k <= reach; ++k)
            for (int l = -reach; l <= reach; ++l) {
                const double p[3] = {cx + h * a[0] + k * b[0] + l * c[0], cy + h * a[1] + k * b[1] + l * c[1],
                                     cz + h * a[2] + k * b[2] + l * c[2]};
                const double r = std::sqrt((p[0] - cx) * (p[0] - cx) + (p[1] - cy) * (p[1] - cy) +
                                           (p[2] - cz) * (p[2] - cz));
                if (r > radius - 3 || (h == 0 && k == 0 && l == 0))
                    continue;
                const double peak = top * std::exp(-r / radius);
                for (int dz = -3; dz <= 3; ++dz)
                    for (int dy = -3; dy <= 3; ++dy)
                        for (int dx = -3; dx <= 3; ++dx) {
                            const int x = int(std::lround(p[0])) + dx, y = int(std::lround(p[1])) + dy,
                                      z = int(std::lround(p[2])) + dz;
                            const double d2 =
                                (x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) + (z - p[2]) * (z - p[2]);
                            T& v = voxels[(std::size_t(z) * ny + y) * nx + x];
                            v = static_cast<T>(std::max(double(v), peak * std::exp(-d2 / 2.0)));
                        }
            }
    return voxels;
}
