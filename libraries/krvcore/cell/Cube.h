// One cell of the cubic neighbourhood grid: the range of the grid's point list that falls into it.
#pragma once

#include "tyxcore/TyxExport.h"

// An empty cube has startIdx -1 and endIdx -2, so it holds endIdx - startIdx + 1 = 0 points.
class KRV_EXPORT Cube {
public:
    Cube(int start = -1, int end = -2, int edge = 1);

    int getStartIdx() const { return startIdx; }
    int getEndIdx() const { return endIdx; }
    int getEdgeLength() const { return edgeLength; }
    int getNumberOfPoints() const { return endIdx - startIdx + 1; }
    // Taken only when 0 or more.
    void setStartIdx(int start);
    void setEndIdx(int end);
    // Taken only when positive.
    void setEdgeLength(int edge);
    // "Indexbereich = [start, end] - Kantenlaenge = edge" on standard output.
    void print() const;

private:
    int startIdx;
    int endIdx;
    int edgeLength;
};
