// Merging of reflections that lie closer together than a distance.
#pragma once

#include <vector>

#include "tyxcore/TyxExport.h"

class ReflexVector;

// The result depends on list order: a reflection merges into the earliest reflection within the
// distance, the merged position and intensity are used for the later comparisons, and the last
// reflection fills the place of every absorbed one.
class KRV_EXPORT ReflexMerger2d {
public:
    // Merges the reflection at j into the one at i, moves the last reflection into place j and
    // deletes the absorbed one. Does nothing for a null or empty list, i == j, an index outside
    // the list or a null element at i or j.
    static void mergetwoReflexes(ReflexVector* list, int i, int j);
    // Merges every reflection closer than the distance (strictly, Euclidean, stored positions)
    // into the earliest such reflection; null elements take part in no merge.
    static void mergeReflexes(ReflexVector* list, int distance);
    // The same; appends the index of the surviving reflection of every merge, in merge order, to
    // `merged` unless it is null.
    static void mergeReflexes(ReflexVector* list, std::vector<int>* merged, int distance);
};
