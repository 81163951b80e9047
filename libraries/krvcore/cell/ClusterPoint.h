// A point with a 16-bit cluster id: -1 unclassified, 0 noise, n >= 1 the n-th cluster found.
#pragma once

#include "krvcore/cell/Point.h"
#include "tyxcore/TyxExport.h"

template <typename T>
class KRV_EXPORT ClusterPoint : public Point<T> {
public:
    ClusterPoint(const T* data = nullptr, unsigned char dimension = 0, short clusterID = -1);
    // A zero point of that dimension.
    ClusterPoint(unsigned char dimension, short clusterID);
    // Coordinates and id of other; a null other gives the default point.
    explicit ClusterPoint(ClusterPoint* other);

    short getClusterID() const { return clusterID; }
    void setClusterID(short id) { clusterID = id; }
    // "( x, y, z ) - clusterID = id"
    void print() const;

protected:
    short clusterID;
};
