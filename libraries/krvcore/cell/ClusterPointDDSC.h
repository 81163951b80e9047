// A cluster point that also carries its neighbourhood size and its distance to a current point.
#pragma once

#include "krvcore/cell/ClusterPoint.h"
#include "tyxcore/TyxExport.h"

template <typename T>
class KRV_EXPORT ClusterPointDDSC : public ClusterPoint<T> {
public:
    ClusterPointDDSC(const T* data = nullptr, unsigned char dimension = 0, short clusterID = -1,
                     int sizeOfNeighbourhood = -1);
    ClusterPointDDSC(unsigned char dimension, short clusterID, int sizeOfNeighbourhood);
    // Coordinates, id, and the size as the 16-bit getter returns it (70000 becomes 4464).
    explicit ClusterPointDDSC(ClusterPointDDSC* other);

    // The stored size as a signed 16-bit value.
    short getSizeOfNeighbourhood() const { return static_cast<short>(sizeOfNeighbourhood); }
    void setSizeOfNeighbourhood(int size) { sizeOfNeighbourhood = size; }
    // distTo(p): 0.0 for another dimension.
    void setDistToCurrentPoint(Point<T>* p);
    double getDistToCurrentPoint() const { return distToCurrentPoint; }
    // Ascending by distance to the current point; a strict weak order.
    static bool sortFunction(ClusterPointDDSC* a, ClusterPointDDSC* b);
    // "( x, y, z ) - clusterID = id - nSize = size"
    void print() const;

protected:
    int sizeOfNeighbourhood;
    double distToCurrentPoint;
};
