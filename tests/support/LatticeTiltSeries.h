// A synthetic tilt series of a known reciprocal lattice whose patterns are turned in the image plane by a known angle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "support/TiltSeries.h"

struct LatticeTiltSeries {
    int size = 128;             // width and height of every pattern
    int tilts = 41;             // patterns, evenly spaced
    float firstTilt = -60.0f;   // degrees
    float tiltStep = 3.0f;      // degrees
    // Every pattern is turned by this angle about its centre (size/2, size/2), counter-clockwise as
    // displayed (a spot right of the centre moves up): the tilt axis then lies turned by it, and a
    // turn by minus this angle brings it back along the image columns. The header's tilt axis of
    // every slice holds that minus angle.
    double inPlaneDegrees = 0.0;
    double spotAmplitude = 3000.0;
    // Reciprocal basis in pixels, chosen oblique so that no lattice row lies along an image axis.
    double basis[3][3] = {{11.0, 2.0, 1.0}, {-2.0, 12.0, 3.0}, {1.5, -3.0, 13.0}};
    // Multiplies the basis: the 2D search merges lifted peaks closer than 20 pixels.
    double basisScale = 1.0;

    // What a measured series has besides the spots; all off by default. The direct beam is a
    // Gaussian of two pixels sigma at the pattern centre. The background is this level plus a
    // halo around the beam, eight times the level at the centre, falling off with e^(-r/12).
    double beamAmplitude = 0.0;
    double backgroundLevel = 0.0;
    // Uniform integer noise in [-noise, +noise] on every pixel.
    int noise = 0;
    // Every pattern, beam included, is moved by whole pixels in [-drift, +drift] in x and y.
    int drift = 0;
    // Each lattice point gets its own intensity between 0.2 and 1 times spotAmplitude.
    bool varyIntensities = false;
    // Drives noise, drift and intensities by its raw 32-bit output only, so the series is the
    // same with any standard library.
    std::uint32_t seed = 1;

    // The Ewald sphere is taken flat: pattern theta is the plane through the tilt axis (the image's
    // y direction) spanned by (cos theta, 0, sin theta). A lattice point shows in it with the weight
    // exp(-d²/2) of its distance d (pixels) from the plane, as a Gaussian spot of one pixel sigma at
    // the in-plane position turned by inPlaneDegrees. Points beyond 0.45 size from the origin are
    // left out, so every spot stays inside its pattern at any turn and drift; the origin itself is
    // left out.
    std::unique_ptr<TyxMRCData> make() const
    {
        const double pi = 3.14159265358979323846;
        std::vector<float> angles(static_cast<std::size_t>(tilts));
        for (int t = 0; t < tilts; ++t)
            angles[std::size_t(t)] = firstTilt + float(t) * tiltStep;
        std::unique_ptr<TyxMRCData> data = makeTiltSeries(size, size, angles);
        data->header.pixelsize[0] = 0.01f;
        for (int t = 0; t < tilts && t < MRC_SLICE_LIMIT; ++t)
            data->header.tiltaxis[t] = float(-inPlaneDegrees);

        std::mt19937 random(seed);
        // A uniform number in [0, 1) from the raw output.
        auto uniform = [&random] { return double(random()) / 4294967296.0; };

        const double radius = 0.45 * size;
        struct LatticePoint {
            double p[3];
            double intensity;
        };
        std::vector<LatticePoint> points;
        const int range = indexRange(radius);
        for (int h = -range; h <= range; ++h)
            for (int k = -range; k <= range; ++k)
                for (int l = -range; l <= range; ++l) {
                    LatticePoint point{};
                    for (int i = 0; i < 3; ++i)
                        point.p[i] = basisScale * (h * basis[0][i] + k * basis[1][i] + l * basis[2][i]);
                    const double r = std::sqrt(point.p[0] * point.p[0] + point.p[1] * point.p[1] +
                                               point.p[2] * point.p[2]);
                    if (r <= 0.0 || r > radius)
                        continue;
                    point.intensity = spotAmplitude * (varyIntensities ? 0.2 + 0.8 * uniform() : 1.0);
                    points.push_back(point);
                }

        const double c = std::cos(inPlaneDegrees * pi / 180.0);
        const double s = std::sin(inPlaneDegrees * pi / 180.0);
        std::vector<float> image(std::size_t(size) * size);
        for (int t = 0; t < tilts; ++t) {
            const double theta = double(angles[std::size_t(t)]) * pi / 180.0;
            double centreX = size / 2, centreY = size / 2;
            if (drift > 0) {
                centreX += int(random() % std::uint32_t(2 * drift + 1)) - drift;
                centreY += int(random() % std::uint32_t(2 * drift + 1)) - drift;
            }
            std::fill(image.begin(), image.end(), 0.0f);
            if (backgroundLevel > 0.0)
                for (int row = 0; row < size; ++row)
                    for (int column = 0; column < size; ++column) {
                        const double r = std::hypot(column - centreX, row - centreY);
                        image[std::size_t(row) * size + column] +=
                            float(backgroundLevel * (1.0 + 8.0 * std::exp(-r / 12.0)));
                    }
            if (beamAmplitude > 0.0)
                addSpot(image, centreX, centreY, beamAmplitude, 2.0);
            for (const LatticePoint& point : points) {
                const double* p = point.p;
                const double d = -std::sin(theta) * p[0] + std::cos(theta) * p[2];
                const double weight = std::exp(-0.5 * d * d);
                if (weight < 0.05)
                    continue;
                const double u = std::cos(theta) * p[0] + std::sin(theta) * p[2];
                const double v = p[1];
                addSpot(image, centreX + u * c + v * s, centreY - u * s + v * c, point.intensity * weight, 1.0);
            }
            short* out = data->GetChunkPointer(unsigned(t));
            for (std::size_t i = 0; i < image.size(); ++i) {
                float value = image[i];
                if (noise > 0)
                    value += float(int(random() % std::uint32_t(2 * noise + 1)) - noise);
                out[i] = short(std::clamp(std::round(value), 0.0f, 32767.0f));
            }
        }
        return data;
    }

private:
    // Bounds |h|, |k|, |l| of the points within the radius: |h| <= radius times the length of
    // the first column of the inverse basis, and so on.
    int indexRange(double radius) const
    {
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i)
                m[r][i] = basisScale * basis[r][i];
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        double longest = 0.0;
        for (int r = 0; r < 3; ++r) {
            // Row r of the inverse's transpose: the cross product of the other two rows over det.
            const double* u = m[(r + 1) % 3];
            const double* w = m[(r + 2) % 3];
            const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2], z = u[0] * w[1] - u[1] * w[0];
            longest = std::max(longest, std::sqrt(x * x + y * y + z * z) / std::fabs(det));
        }
        return int(std::ceil(radius * longest));
    }

    void addSpot(std::vector<float>& image, double x, double y, double amplitude, double sigma) const
    {
        const int reach = int(std::ceil(3.5 * sigma));
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        for (int row = y0 - reach + 1; row <= y0 + reach; ++row)
            for (int column = x0 - reach + 1; column <= x0 + reach; ++column) {
                if (row < 0 || row >= size || column < 0 || column >= size)
                    continue;
                const double dx = column - x, dy = row - y;
                image[std::size_t(row) * size + column] +=
                    float(amplitude * std::exp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma)));
            }
    }
};

// A series as a camera records it: patterns from -60 degrees on, turned by 23.5 degrees in the image
// plane, with a direct beam, background, noise, drift and intensities that vary from spot to spot.
inline LatticeTiltSeries measuredAcquisition(int size, int tilts, float tiltStep, std::uint32_t seed)
{
    LatticeTiltSeries spec;
    spec.size = size;
    spec.tilts = tilts;
    spec.firstTilt = -60.0f;
    spec.tiltStep = tiltStep;
    spec.inPlaneDegrees = 23.5;
    spec.spotAmplitude = 3000.0;
    spec.beamAmplitude = 30000.0;
    spec.backgroundLevel = 6.0;
    spec.noise = 4;
    spec.drift = 3;
    spec.varyIntensities = true;
    spec.seed = seed;
    return spec;
}
