// A synthetic tilt series of a known reciprocal lattice whose patterns are turned in the image plane by a known angle.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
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
    // turn by minus this angle brings it back along the image columns.
    double inPlaneDegrees = 0.0;
    double spotAmplitude = 3000.0;
    // Reciprocal basis in pixels, chosen oblique so that no lattice row lies along an image axis.
    double basis[3][3] = {{11.0, 2.0, 1.0}, {-2.0, 12.0, 3.0}, {1.5, -3.0, 13.0}};
    // Multiplies the basis: the 2D search merges lifted peaks closer than 20 pixels.
    double basisScale = 1.0;

    // The Ewald sphere is taken flat: pattern theta is the plane through the tilt axis (the image's
    // y direction) spanned by (cos theta, 0, sin theta). A lattice point shows in it with the weight
    // exp(-d²/2) of its distance d (pixels) from the plane, as a Gaussian spot of one pixel sigma at
    // the in-plane position turned by inPlaneDegrees. Points beyond 0.45 size from the origin are
    // left out, so every spot stays inside its pattern at any turn; the origin itself is left out.
    std::unique_ptr<TyxMRCData> make() const
    {
        const double pi = 3.14159265358979323846;
        std::vector<float> angles(static_cast<std::size_t>(tilts));
        for (int t = 0; t < tilts; ++t)
            angles[std::size_t(t)] = firstTilt + float(t) * tiltStep;
        std::unique_ptr<TyxMRCData> data = makeTiltSeries(size, size, angles);
        data->header.pixelsize[0] = 0.01f;

        const double radius = 0.45 * size;
        std::vector<std::vector<double>> points;
        const int range = 12;
        for (int h = -range; h <= range; ++h)
            for (int k = -range; k <= range; ++k)
                for (int l = -range; l <= range; ++l) {
                    std::vector<double> p(3);
                    for (int i = 0; i < 3; ++i)
                        p[i] = basisScale * (h * basis[0][i] + k * basis[1][i] + l * basis[2][i]);
                    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                    if (r > 0.0 && r <= radius)
                        points.push_back(p);
                }

        const double c = std::cos(inPlaneDegrees * pi / 180.0);
        const double s = std::sin(inPlaneDegrees * pi / 180.0);
        const double centre = size / 2;
        std::vector<float> image(std::size_t(size) * size);
        for (int t = 0; t < tilts; ++t) {
            const double theta = double(angles[std::size_t(t)]) * pi / 180.0;
            std::fill(image.begin(), image.end(), 0.0f);
            for (const std::vector<double>& p : points) {
                const double d = -std::sin(theta) * p[0] + std::cos(theta) * p[2];
                const double weight = std::exp(-0.5 * d * d);
                if (weight < 0.05)
                    continue;
                const double u = std::cos(theta) * p[0] + std::sin(theta) * p[2];
                const double v = p[1];
                addSpot(image, centre + u * c + v * s, centre - u * s + v * c, spotAmplitude * weight);
            }
            short* out = data->GetChunkPointer(unsigned(t));
            for (std::size_t i = 0; i < image.size(); ++i)
                out[i] = short(std::min(32767.0f, std::round(image[i])));
        }
        return data;
    }

private:
    void addSpot(std::vector<float>& image, double x, double y, double amplitude) const
    {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        for (int row = y0 - 3; row <= y0 + 4; ++row)
            for (int column = x0 - 3; column <= x0 + 4; ++column) {
                if (row < 0 || row >= size || column < 0 || column >= size)
                    continue;
                const double dx = column - x, dy = row - y;
                image[std::size_t(row) * size + column] += float(amplitude * std::exp(-0.5 * (dx * dx + dy * dy)));
            }
    }
};
