/*
 * Keeps a cube's index range and edge length, ignoring values its setters do not accept.
 */
#include "krvcore/cell/Cube.h"

#include <iostream>

// A negative start becomes 0 only when end lies above it: (-3, 5) becomes [0, 5], while (-1, -2)
// stays empty.
Cube::Cube(int start, int end, int edge)
    : startIdx(start >= 0 || end <= start ? start : 0),
      endIdx(end < 0 && end > start ? 0 : end),
      edgeLength(edge < 1 ? 1 : edge)
{
}

void Cube::setStartIdx(int start)
{
    if (start >= 0)
        startIdx = start;
}

void Cube::setEndIdx(int end)
{
    if (end >= 0)
        endIdx = end;
}

void Cube::setEdgeLength(int edge)
{
    if (edge > 0)
        edgeLength = edge;
}

void Cube::print() const
{
    std::cout << "Indexbereich = [" << startIdx << ", " << endIdx << "] - Kantenlaenge = " << edgeLength << "\n";
}
