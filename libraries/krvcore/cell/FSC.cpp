/*
 * Clusters points by density: each point gets a potential from its neighbours, and the highest one
 * repeatedly becomes a centre or is discarded. The point entry checks radii and bounds, maps the
 * points into a unit box, and on acceptance subtracts the centre's influence from all potentials
 * before the next maximum is sought. Distances stay in box units until the loop ends; only then
 * are centres and widths scaled back. The DiffVector entry copies coordinates, derives the bounds
 * and delegates to the point entry.
 */
#include "krvcore/cell/FSC.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

// Releases a list of three-double arrays.
void releaseArrays(std::vector<double*>* list)
{
    if (!list)
        return;
    for (double* a : *list)
        delete[] a;
    delete list;
}

using ArrayList = std::unique_ptr<std::vector<double*>, void (*)(std::vector<double*>*)>;

ArrayList owned(std::vector<double*>* list)
{
    return ArrayList(list, releaseArrays);
}

// Appends a new array of three doubles; the list owns it even if the append fails.
void appendArray(std::vector<double*>& list, double x, double y, double z)
{
    // Growing comes before the allocation, so push_back has room and cannot throw while the new
    // array has no owner.
    list.reserve(list.size() + 1);
    list.push_back(new double[3]{x, y, z});
}

double weightedSquareDistance(const double* a, const double* b, const double* r, double factor)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = (a[k] - b[k]) / (factor * r[k]);
        sum += d * d;
    }
    return sum;
}

}  // namespace

void FSC::getDefaultOptions(double options[3])
{
    options[0] = 1.25;
    options[1] = 0.5;
    options[2] = 0.15;
}

void FSC::getBounding(std::vector<double*>* points, double bounds[2][3])
{
    for (int k = 0; k < 3; ++k) {
        bounds[0][k] = 1000.0;
        bounds[1][k] = -1000.0;
    }
    bool first = true;
    if (points) {
        for (const double* p : *points) {
            if (!p)
                continue;
            for (int k = 0; k < 3; ++k) {
                // The box starts at the first point, so data beyond +-1000 gets its own box.
                if (first || p[k] < bounds[0][k])
                    bounds[0][k] = p[k];
                if (first || p[k] > bounds[1][k])
                    bounds[1][k] = p[k];
            }
            first = false;
        }
    }
    for (int k = 0; k < 3; ++k) {
        // Without this widening, a flat axis would divide by zero in transformInUnitCube; the
        // added 1 keeps the margin nonzero at coordinate 0.
        if (bounds[0][k] == bounds[1][k]) {
            bounds[0][k] -= (std::fabs(bounds[0][k]) + 1.0) * 0.0001;
            bounds[1][k] += (std::fabs(bounds[1][k]) + 1.0) * 0.0001;
        }
    }
}

// Maps the minimum to 0 and the maximum to 1 per axis. Entries must not be null, and the bounds
// need an extent on each axis.
std::vector<double*>* FSC::transformInUnitCube(std::vector<double*>* points, double bounds[2][3])
{
    auto result = owned(new std::vector<double*>());
    if (points) {
        result->reserve(points->size());
        for (const double* p : *points) {
            double y[3];
            for (int k = 0; k < 3; ++k)
                y[k] = (p[k] - bounds[0][k]) / (bounds[1][k] - bounds[0][k]);
            appendArray(*result, y[0], y[1], y[2]);
        }
    }
    return result.release();
}

void FSC::getMaxPotential(std::vector<double>* potentials, double& maximum, int& index)
{
    maximum = 0.0;
    index = 0;
    for (std::size_t i = 0; i < potentials->size(); ++i) {
        // The strict comparison keeps the earliest of equal potentials.
        if ((*potentials)[i] > maximum) {
            maximum = (*potentials)[i];
            index = static_cast<int>(i);
        }
    }
}

std::vector<double*>* FSC::clustering(std::vector<double*>* points, double* radii, double bounds[2][3],
                                      double* options, double* sigmas)
{
    setSteps(100, "FSC - Phase 1 of 2");
    bool radiiValid = radii != nullptr;
    // NaN fails these comparisons too, so it is refused like a radius out of range.
    for (int k = 0; radiiValid && k < 3; ++k)
        radiiValid = radii[k] > 0.0 && radii[k] < 1.0;
    if (!radiiValid) {
        std::cout << "FSC Clustering nicht moeglich da der Parameter radius nicht zulaessig ist." << std::endl;
        return nullptr;
    }
    bool boundsValid = bounds != nullptr && points != nullptr;
    // An empty list with valid bounds passes and yields an empty centre list, not null.
    for (int k = 0; boundsValid && k < 3; ++k)
        boundsValid = bounds[1][k] > bounds[0][k];
    if (!boundsValid) {
        std::cout << "FSC Clustering nicht moeglich da der Parameter bounds nicht zulaessig ist." << std::endl;
        return nullptr;
    }
    double defaults[3];
    if (!options) {
        getDefaultOptions(defaults);
        options = defaults;
    }
    const double squash = options[0], acceptRatio = options[1], rejectRatio = options[2];

    auto unit = owned(transformInUnitCube(points, bounds));
    std::vector<double*>& Y = *unit;
    // Points outside the given bounds move onto the box face. With this argument order NaN becomes
    // 0.
    for (double* y : Y)
        for (int k = 0; k < 3; ++k)
            y[k] = std::min(1.0, std::max(0.0, y[k]));

    const std::size_t n = Y.size();
    const std::size_t interval = std::max<std::size_t>(1, n / 100);
    int step = 1;
    updateStep(step);

    std::vector<double> P(n, 0.0);
    // The point's own share is 1, so no potential starts below 1 and the later division by the
    // first maximum is sound. Each pair is computed once and credited to both; half a radius apart
    // adds exp(-1), about 0.37.
    for (std::size_t i = 0; i < n; ++i) {
        P[i] += 1.0;
        for (std::size_t j = i + 1; j < n; ++j) {
            const double e = std::exp(-4.0 * weightedSquareDistance(Y[i], Y[j], radii, 1.0));
            P[i] += e;
            P[j] += e;
        }
        if (i % interval == 0)
            updateStep(step++);
    }
    updateStep(100);

    double first = 0.0;
    int index = 0;
    getMaxPotential(&P, first, index);
    double current = first;

    setSteps(100, "FSC - Phase 2 of 2");
    step = 1;
    updateStep(step);
    std::size_t loops = 0;
    auto centres = owned(new std::vector<double*>());
    // Every round sets at least one potential to 0 (the accepted point's own potential drops
    // by itself), so the loop ends after at most n rounds.
    while (current != 0.0) {
        if (++loops % interval == 0)
            updateStep(step++);
        const double* x = Y[std::size_t(index)];
        // With the default options and a first maximum of 20, a potential of 12 (0.6) is accepted
        // outright and 2 (0.1) ends the search. One of 6 (0.3) needs a distance of at least 0.7
        // radii from the nearest centre.
        const double ratio = current / first;
        bool accept = ratio > acceptRatio;
        if (!accept) {
            if (ratio <= rejectRatio)
                break;
            if (!centres->empty()) {
                double nearest = -1.0;
                for (const double* c : *centres) {
                    const double d2 = weightedSquareDistance(x, c, radii, 1.0);
                    if (nearest < 0.0 || d2 < nearest)
                        nearest = d2;
                }
                accept = std::sqrt(nearest) + ratio >= 1.0;
            }
        }
        if (accept) {
            appendArray(*centres, x[0], x[1], x[2]);
            for (std::size_t j = 0; j < n; ++j) {
                // The squash factor stretches the reach of the subtraction: at 1.25, a point one
                // radius away loses about 0.077 of the centre's potential, against 0.018 at factor
                // 1.
                const double drop = current * std::exp(-4.0 * weightedSquareDistance(x, Y[j], radii, squash));
                P[j] = std::max(0.0, P[j] - drop);
            }
        } else {
            // A rejected point leaves its neighbours' potentials untouched, so the next highest
            // gets its turn.
            P[std::size_t(index)] = 0.0;
        }
        getMaxPotential(&P, current, index);
    }

    for (double* c : *centres)
        for (int k = 0; k < 3; ++k)
            c[k] = c[k] * (bounds[1][k] - bounds[0][k]) + bounds[0][k];
    updateStep(100);
    // exp(-4 d²/r²) is a Gaussian with sigma r/sqrt(8), hence the divisor; the widths are the same
    // for every cluster.
    if (sigmas)
        for (int k = 0; k < 3; ++k)
            sigmas[k] = radii[k] * (bounds[1][k] - bounds[0][k]) / std::sqrt(8.0);
    return centres.release();
}

std::vector<DiffVector*>* FSC::clustering(std::vector<DiffVector*>* vectors, double* radii, double* options,
                                          double* sigmas)
{
    auto arrays = owned(new std::vector<double*>());
    if (vectors)
        for (const DiffVector* v : *vectors)
            if (v)
                appendArray(*arrays, v->getValue(0), v->getValue(1), v->getValue(2));
    double bounds[2][3];
    getBounding(arrays.get(), bounds);
    auto centres = owned(clustering(arrays.get(), radii, bounds, options, sigmas));
    if (!centres)
        return nullptr;
    auto result = std::make_unique<std::vector<DiffVector*>>();
    try {
        result->reserve(centres->size());
        for (const double* c : *centres)
            result->push_back(new DiffVector3D(c[0], c[1], c[2]));
    } catch (...) {
        // The smart pointer frees only the vector, so vectors already created are deleted here.
        for (DiffVector* v : *result)
            delete v;
        throw;
    }
    return result.release();
}
