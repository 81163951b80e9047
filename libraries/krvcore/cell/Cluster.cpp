/*
 * Builds point sets that carry a non-negative id and trims their outliers. Refining measures each
 * point against the centre or a fitted line, sorts by that distance and cuts off the far end. The
 * survivors are copied and handed to the base class as the set's new content.
 */
#include "krvcore/cell/Cluster.h"

#include <algorithm>

#include "krvcore/cell/Line.h"
#include "krvcore/data/KRVLogger.h"

namespace {

// Clusters whose largest moment is at most this many times the smallest count as compact.
constexpr int kSphericalRatio = 10;

void logTrace(const char* text)
{
    KRVLogger::getInstance()->log(text, KRV::Debug, KRV::ObjectControl);
}

template <typename P>
Point<double> asDoublePoint(const P& p)
{
    Point<double> d(static_cast<unsigned short>(p.getDimension()));
    for (int i = 0; i < p.getDimension(); ++i)
        d.setData(double(p.getData(i)), i);
    return d;
}

}  // namespace

template <typename T>
Cluster<T>::Cluster(T* point, int id) : PointSet<T>(point), clusterID(0)
{
    takeID(id);
}

template <typename T>
Cluster<T>::Cluster(std::vector<T*>* points, int id) : PointSet<T>(points), clusterID(0)
{
    logTrace(">> Constructor Cluster");
    takeID(id);
    logTrace("<< Constructor Cluster");
}

template <typename T>
Cluster<T>::~Cluster()
{
    logTrace(">> Destructor Cluster");
    logTrace("<< Destructor Cluster");
}

template <typename T>
void Cluster<T>::takeID(int id)
{
    if (id < 0) {
        KRVLogger::getInstance()->log("ClusterID has to be positiv. Use now clusterID 0.", KRV::Warning,
                                      KRV::Information);
        id = 0;
    }
    clusterID = id;
}

template <typename T>
void Cluster<T>::setClusterID(int id)
{
    if (id >= 0)
        clusterID = id;
}

template <typename T>
bool Cluster<T>::compareFunction(std::pair<double, T*> a, std::pair<double, T*> b)
{
    return a.first < b.first;
}

template <typename T>
bool Cluster<T>::refineCluster(double fraction)
{
    // Written so that NaN fails as well.
    if (!(fraction >= 0.0 && fraction < 1.0))
        return false;

    const int count = this->getNumberOfPoints();
    // Truncated, so a fraction of 0.25 drops 2 of 10 points and 0.05 drops none.
    const int drop = static_cast<int>(fraction * count);

    std::vector<std::pair<double, T*>> distances;
    distances.reserve(size_t(count));
    if (this->isSpherical(kSphericalRatio)) {
        for (T* p : this->points)
            distances.emplace_back(p->distTo(this->centerOfGrafity.data(), this->dimension), p);
    } else {
        Line<double> line(3);
        if (this->getLine(&line)) {
            for (T* p : this->points) {
                Point<double> asDouble = asDoublePoint(*p);
                distances.emplace_back(line.getDistTo(&asDouble), p);
            }
        }
    }

    // Stable, so points at equal distances keep their order in the set.
    std::stable_sort(distances.begin(), distances.end(), compareFunction);
    // The farthest points are at the end after the sort. Without a line the list is empty, and the
    // minimum keeps the unsigned subtraction from wrapping around.
    distances.resize(distances.size() - std::min(distances.size(), size_t(drop)));

    std::vector<T*> kept;
    // Reserved up front so that push_back cannot reallocate and throw after new has made a copy,
    // which would leak it.
    kept.reserve(distances.size());
    try {
        for (const auto& entry : distances)
            kept.push_back(new T(*entry.second));
        this->setNewPoints(&kept);
    } catch (...) {
        // The copies belong to this method throughout, so they are deleted here on failure and
        // below on success.
        for (T* p : kept)
            delete p;
        throw;
    }
    for (T* p : kept)
        delete p;
    return true;
}

// The template bodies are in this source file, so other code can link only against these three
// instantiations.
template class Cluster<Point<int>>;
template class Cluster<Point<float>>;
template class Cluster<Point<double>>;
