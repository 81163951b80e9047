// The cluster file: noise points, clusters with their members, and the user's additional centres, as text.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/Point.h"

class ReflexVector;

namespace DiffVectorClusterFile {

// Writes the three sections (noise, clusters, additional centres: every centre with a negative id,
// numbered by its place in the list from 1) in the C locale with six significant digits; false
// when the stream failed. Null lists count as empty.
bool write(std::ostream& out, const std::vector<ClusterPoint<double>*>* noise,
           const std::vector<Cluster<Point<double>>*>* clusters, const std::vector<ClusterPoint<double>*>& centres);

// The default peak file beside the data set's file: its name up to the last "." and
// "_cluster.peaks"; "clusterFile.peaks" in the same folder when the file's name has no ".".
std::string defaultPeakFileName(const std::string& dataSetFileName);

// One reflection per centre, at centre + shift, in list order (caller owns the list).
ReflexVector* centresAsReflexes(const std::vector<ClusterPoint<double>*>& centres, const int* shift);

}  // namespace DiffVectorClusterFile
