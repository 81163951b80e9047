/*
 * Implements points that carry a cluster label, and a derived kind that adds a neighbourhood size
 * and a distance to a current point. That distance is cached in the point: a caller first sets it
 * on each point against the same current point, then sorts the pointers by it. Changing
 * coordinates or the current point makes the cached value stale until it is set again.
 */
#include "krvcore/cell/ClusterPoint.h"

#include "krvcore/cell/ClusterPointDDSC.h"
#include "krvcore/data/KRVLogger.h"
#include "tyxcore/datamodel/TyxPoint.h"

template <typename T>
ClusterPoint<T>::ClusterPoint(const T* data, unsigned char dimension, short id)
    : Point<T>(data, dimension), clusterID(id)
{
}

template <typename T>
ClusterPoint<T>::ClusterPoint(unsigned char dimension, short id)
    : Point<T>(static_cast<unsigned short>(dimension)), clusterID(id)
{
}

template <typename T>
ClusterPoint<T>::ClusterPoint(ClusterPoint* other)
    : Point<T>(static_cast<Point<T>*>(other)), clusterID(other ? other->clusterID : short(-1))
{
}

template <typename T>
void ClusterPoint<T>::print() const
{
    KRVLogger::getInstance()->log(this->coefficientsText() + " - clusterID = " + numberToString<short>(clusterID),
                                  KRV::Normal, KRV::Information);
}

template <typename T>
ClusterPointDDSC<T>::ClusterPointDDSC(const T* data, unsigned char dimension, short id, int size)
    : ClusterPoint<T>(data, dimension, id), sizeOfNeighbourhood(size), distToCurrentPoint(0.0)
{
}

template <typename T>
ClusterPointDDSC<T>::ClusterPointDDSC(unsigned char dimension, short id, int size)
    : ClusterPoint<T>(dimension, id), sizeOfNeighbourhood(size), distToCurrentPoint(0.0)
{
}

// The distance is not taken over from other: the copy starts at 0.0 and needs
// setDistToCurrentPoint before it is sorted.
template <typename T>
ClusterPointDDSC<T>::ClusterPointDDSC(ClusterPointDDSC* other)
    : ClusterPoint<T>(static_cast<ClusterPoint<T>*>(other)),
      sizeOfNeighbourhood(other ? other->getSizeOfNeighbourhood() : -1),
      distToCurrentPoint(0.0)
{
}

template <typename T>
void ClusterPointDDSC<T>::setDistToCurrentPoint(Point<T>* p)
{
    // A point of another dimension gets 0.0 and therefore sorts to the front.
    distToCurrentPoint = this->distTo(p);
}

template <typename T>
bool ClusterPointDDSC<T>::sortFunction(ClusterPointDDSC* a, ClusterPointDDSC* b)
{
    return a->distToCurrentPoint < b->distToCurrentPoint;
}

template <typename T>
void ClusterPointDDSC<T>::print() const
{
    // The size goes through the 16-bit getter, so a stored 40000 is printed as -25536.
    KRVLogger::getInstance()->log(this->coefficientsText() + " - clusterID = " +
                                      numberToString<short>(this->clusterID) + " - nSize = " +
                                      numberToString<short>(getSizeOfNeighbourhood()),
                                  KRV::Normal, KRV::Information);
}

template class ClusterPoint<int>;
template class ClusterPoint<float>;
template class ClusterPoint<double>;
template class ClusterPointDDSC<int>;
template class ClusterPointDDSC<float>;
template class ClusterPointDDSC<double>;
