/*
 * Thins out a reflection list by merging neighbours that lie closer than a distance. The list
 * overloads scan pairs with i before j and leave each merge to mergetwoReflexes, which shortens
 * the list in place, so indices and sizes held across a merge go stale.
 */
#include "krvcore/data/ReflexMerger2d.h"

#include <climits>
#include <cstddef>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"

void ReflexMerger2d::mergetwoReflexes(ReflexVector* list, int i, int j)
{
    if (!list || i == j || i < 0 || j < 0)
        return;
    const std::size_t count = list->size();
    if (std::size_t(i) >= count || std::size_t(j) >= count)
        return;
    Reflex* survivor = (*list)[std::size_t(i)];
    Reflex* absorbed = (*list)[std::size_t(j)];
    if (!survivor || !absorbed)
        return;
    // The merge must come first, while absorbed still exists. Its pointer was saved above because
    // the next line overwrites its slot. If the survivor itself stands last, it moves to place j:
    // with five entries, i = 4 and j = 1 leave it at 1.
    survivor->merge(absorbed);
    (*list)[std::size_t(j)] = list->back();
    list->pop_back();
    delete absorbed;
}

void ReflexMerger2d::mergeReflexes(ReflexVector* list, int distance)
{
    mergeReflexes(list, nullptr, distance);
}

void ReflexMerger2d::mergeReflexes(ReflexVector* list, std::vector<int>* merged, int distance)
{
    if (!list || list->size() < 2)
        return;
    // Beyond this size the int casts in the loops below could no longer represent the count.
    if (list->size() > std::size_t(INT_MAX)) {
        KRVLogger::getInstance()->log("ReflexMerger2d::mergeReflexes: more reflections than int indices can name; "
                                      "nothing merged",
                                      KRV::Error, KRV::Information);
        return;
    }
    // The comparison is strict, so a distance of 5 leaves two reflections exactly 5.0 apart alone,
    // and a distance of 0 merges nothing.
    const double limit = distance;
    // Sizes are re-read on every test: each merge shortens the list, and place j is examined again
    // because the former last reflection now stands there.
    for (int i = 0; i + 1 < int(list->size()); ++i) {
        Reflex* current = (*list)[std::size_t(i)];
        if (!current)
            continue;
        for (int j = i + 1; j < int(list->size());) {
            Reflex* candidate = (*list)[std::size_t(j)];
            if (candidate && candidate->getDistance(current) < limit) {
                mergetwoReflexes(list, i, j);
                // The list is not cleared first, and an index repeats when one survivor absorbs
                // several reflections.
                if (merged)
                    merged->push_back(i);
            } else {
                // A candidate passed over is not compared with this i again, even if a later merge
                // changes the survivor.
                ++j;
            }
        }
    }
}
