// Counting of vector directions into an azimuth × polar histogram, and the variance of its cells as a score.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tyxcore/TyxExport.h"

class KRVLogger;
class Parameter;
class ReflexVector;

// The one place of the binning rule of the spherical projection: azimuth phi = atan2(y, x) + pi/2
// and polar angle theta = atan2(sqrt(x² + y²), z), both as float, in bins of pi/width and
// pi/height; cell a × height + b. phi = pi and theta = pi (the upper edges, reached by half-space
// vectors along +y and, through float rounding, by nearby ones) fall into the last bins.
class KRV_EXPORT DirectionHistogram {
public:
    // True when picture is a histogram of at least one cell; otherwise logs an error.
    static bool usable(const int* picture, int width, int height);

    // picture holds width × height cells (both above 0); counts are added to what it holds.
    DirectionHistogram(int* picture, int width, int height);

    // Counts the direction of (x, y, z); a vector on the z axis is skipped. False, with a
    // warning, and nothing counted, for a direction outside the histogram: a negative or
    // not-a-number angle (checked before any integer conversion), or beyond the upper edge.
    bool count(double x, double y, double z);
    // count(x[k], y[k], z[k]) for the k in [0, n) whose bit k % 64 of kept[k / 64] is set, in
    // turn, stopping at the first direction outside (false): the same cells, but most directions
    // binned several at a time.
    bool countAll(const double* x, const double* y, const double* z, const std::uint64_t* kept, std::size_t n);
    // The variance of the cell counts (float sums); then every cell is scaled to 0..255 by the
    // largest count, which goes to *largest unless that is null.
    float finish(int* largest);

    // What KRVSphericalProjection::getSphericalHistoImage gives for the difference vectors that
    // CalculateDiffVectors::calculateDiffVectors (list, parameter, no corners, half space)
    // returns: the same picture, largest count, score and outcome for a null or empty list, but
    // without making a heap object per vector (a trial of the tilt-axis search has millions).
    static float ofHalfSpaceDifferences(ReflexVector* reflexes, Parameter& parameter, int* picture, int width,
                                        int height, int* largest);

private:
    int* m_picture;
    int m_width;
    int m_height;
    float m_dPhi;
    float m_dTheta;
    // Their inverses, for the quick binning of directions away from bin edges.
    double m_phiBinsPerRadian;
    double m_thetaBinsPerRadian;
    KRVLogger* m_logger;
};
