// Absolute-tolerance comparisons of the crystallographic core (cell tests, Niggli reduction, unit cells).
#pragma once

// x and y are taken as equal when they lie within eps of each other, ends included; less and greater
// need a difference beyond eps. eps is absolute: the callers compare squared lengths and doubled dot
// products of one cell, whose scale the cell's own eps is chosen for.
namespace Tolerance {
inline bool equal(double x, double y, double eps) { return x >= y - eps && x - eps <= y; }
inline bool less(double x, double y, double eps) { return x < y - eps; }
inline bool greater(double x, double y, double eps) { return x - eps > y; }
}  // namespace Tolerance
