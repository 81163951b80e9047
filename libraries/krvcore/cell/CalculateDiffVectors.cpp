/*
 * Makes difference vectors from reflection centres and holds the cell search that spares looking
 * at pairs too far apart. calculateDiffVectors takes the centres from centresOf, runs them through
 * the header's pair loop and stores what passes with add. PairCells is a separate route to the
 * same vectors: its constructor builds the tables once, and laterPartners then reads them for one
 * centre at a time. The tilt functions stand apart and judge whether a centre lies well within the
 * measured tilt range.
 */
#include "krvcore/cell/CalculateDiffVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>

#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"

bool CalculateDiffVectors::smaller(double* a, double* b)
{
    // Equal vectors count as smaller too: (1, 2, 3) against (1, 2, 4) gives -1 and (1, 2, 3)
    // against itself gives 0, both true.
    return lexicographicOrder(a, b) <= 0;
}

void CalculateDiffVectors::add(std::vector<ClusterPoint<double>*>* result, const double* d, double* minCorner,
                               double* maxCorner)
{
    // Both corners are needed; with one missing, neither is updated.
    if (minCorner && maxCorner) {
        for (int k = 0; k < 3; ++k) {
            if (minCorner[k] > d[k])
                minCorner[k] = d[k];
            // Not an else of the test above: when the corners start at plus and minus infinity,
            // the first vector has to set both.
            if (maxCorner[k] < d[k])
                maxCorner[k] = d[k];
        }
    }
    result->push_back(new ClusterPoint<double>(d, 3, -1));
}

// Each centre once: a centre of a grown reflection is a pass over its voxels.
// Null elements of the list are skipped, as every member of the list does.
std::vector<CalculateDiffVectors::Centre> CalculateDiffVectors::centresOf(const ReflexVector& reflexes, int code)
{
    std::vector<Centre> centres;
    centres.reserve(reflexes.size());
    // After a skipped null the centres move up, so centre i is then no longer reflection i of the
    // list.
    for (const Reflex* r : reflexes) {
        if (r)
            centres.push_back({r->getCenter(0, code), r->getCenter(1, code), r->getCenter(2, code)});
    }
    return centres;
}

namespace {

// The cell edge over the upper length: far above the rounding of the cell numbers and of the
// differences, so that centres in cells that are not neighbours stay beyond the upper length
// however both are rounded.
constexpr double kCellEdgeMargin = 1.0 + 1e-6;
// Cell numbers up to 2^30: the quotient that gives one is then rounded by less than 2^-22 of a
// cell, well within the margin.
constexpr double kLargestCellNumber = 1073741824.0;

}  // namespace

PairCells::PairCells(const std::vector<CalculateDiffVectors::Centre>& centres, double upper)
{
    const std::size_t n = centres.size();
    const double edge = upper * kCellEdgeMargin;
    // Written as a negation so that a NaN edge is refused as well. Returning early leaves m_usable
    // false, which sends forEachNearDiffVector to the full pair loop.
    if (!(edge > 0.0) || !std::isfinite(edge) || n > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return;
    struct Placed {
        std::int32_t x, y, z;
        std::uint32_t i;
        // The index as last key keeps each cell's centres ascending, which the binary search in
        // laterPartners relies on.
        bool operator<(const Placed& o) const { return std::tie(x, y, z, i) < std::tie(o.x, o.y, o.z, o.i); }
    };
    std::vector<Placed> placed;
    placed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CalculateDiffVectors::Centre& c = centres[i];
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
            continue;
        std::int32_t k[3];
        for (int d = 0; d < 3; ++d) {
            // Rounds down rather than toward zero: with an edge of 10, -3 falls in cell -1 and 3
            // in cell 0. Truncation would put both in a cell 0 of double width.
            const double number = std::floor(c[std::size_t(d)] / edge);
            if (!(std::fabs(number) <= kLargestCellNumber))
                return;
            k[d] = std::int32_t(number);
        }
        placed.push_back({k[0], k[1], k[2], std::uint32_t(i)});
    }
    std::sort(placed.begin(), placed.end());

    m_cellOf.assign(n, -1);
    m_members.resize(placed.size());
    for (std::size_t m = 0; m < placed.size(); ++m) {
        const Placed& p = placed[m];
        // Sorted centres of one cell are adjacent, so a change of number starts a new cell and
        // each member moves its end on. Cells A, A, B give the ranges [0, 2) and [2, 3).
        if (m == 0 || p.x != placed[m - 1].x || p.y != placed[m - 1].y || p.z != placed[m - 1].z)
            m_cells.push_back({p.x, p.y, p.z, std::uint32_t(m), std::uint32_t(m)});
        m_members[m] = p.i;
        m_cells.back().end = std::uint32_t(m + 1);
        m_cellOf[p.i] = std::int32_t(m_cells.size() - 1);
    }

    const auto before = [](const Cell& c, const std::tuple<std::int32_t, std::int32_t, std::int32_t>& key) {
        return std::tie(c.x, c.y, c.z) < key;
    };
    // The neighbours of cell a lie in m_neighbours from m_neighbourStart[a] up to
    // m_neighbourStart[a + 1]; the extra last entry closes the range of the last cell.
    m_neighbourStart.assign(m_cells.size() + 1, 0);
    for (std::size_t a = 0; a < m_cells.size(); ++a) {
        const Cell& ca = m_cells[a];
        m_neighbourStart[a] = std::uint32_t(m_neighbours.size());
        // The numbers stay within 2^30 + 1, far inside the int range.
        for (std::int32_t dx = -1; dx <= 1; ++dx)
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dz = -1; dz <= 1; ++dz) {
                    const auto key = std::make_tuple(ca.x + dx, ca.y + dy, ca.z + dz);
                    const auto found = std::lower_bound(m_cells.begin(), m_cells.end(), key, before);
                    // lower_bound gives the first cell not before the key, which is another cell
                    // when the wanted one holds no centres. Offset 0, 0, 0 finds the cell itself.
                    if (found == m_cells.end() || std::tie(found->x, found->y, found->z) != key)
                        continue;
                    m_neighbours.push_back(std::uint32_t(found - m_cells.begin()));
                    m_candidatePairs += std::uint64_t(ca.end - ca.begin) * (found->end - found->begin);
                }
    }
    m_neighbourStart[m_cells.size()] = std::uint32_t(m_neighbours.size());
    m_candidatePairs /= 2;
    m_usable = true;
}

// Needs usable() to be true, as m_cellOf is empty otherwise. The result is not ascending across
// cells, so forEachNearDiffVector sorts it.
void PairCells::laterPartners(std::size_t i, std::vector<std::uint32_t>& partners) const
{
    partners.clear();
    const std::int32_t a = m_cellOf[i];
    if (a < 0)
        return;
    for (std::uint32_t k = m_neighbourStart[std::size_t(a)]; k < m_neighbourStart[std::size_t(a) + 1]; ++k) {
        const Cell& c = m_cells[m_neighbours[k]];
        const auto end = m_members.begin() + c.end;
        // Takes only indices above i: from members 2, 5, 9 and i = 5 just 9 remains. Each pair
        // thus turns up once, at its earlier centre.
        partners.insert(partners.end(), std::upper_bound(m_members.begin() + c.begin, end, std::uint32_t(i)), end);
    }
}

CalculateDiffVectors::TiltCover CalculateDiffVectors::tiltCoverOf(const TyxMRCData& volume)
{
    TiltCover cover;
    if (volume.GetDimCount() < 3 || volume.GetDimSize(0) == 0)
        return cover;
    const double width = double(volume.GetDimSize(0));
    const double depth = double(volume.GetDimSize(2));
    // As the reconstruction places its tilt axis.
    cover.cx = double(volume.GetDimSize(0) / 2);
    cover.cz = (depth - 1.0) * 0.5;
    // A depth of half the width is a sine of 0.5, a tilt of 30 degrees. The min keeps a volume
    // deeper than wide from giving asin a value above 1, which would be NaN.
    cover.maxTiltDegrees = std::asin(std::min(1.0, depth / width)) * 180.0 / BasicMath::DoublePi();
    return cover;
}

bool CalculateDiffVectors::wellInside(const TiltCover& cover, const Centre& centre, double edgeDegrees)
{
    // The absolute values fold both tilt directions and both sides of the axis into 0 to 90
    // degrees. For a cover of 30 and an edge of 1, offsets x = 100, z = 50 give about 26.6 and
    // pass; z = 56 gives about 29.2 and fails.
    const double x = std::fabs(centre[0] - cover.cx);
    const double z = std::fabs(centre[2] - cover.cz);
    return std::atan2(z, x) * 180.0 / BasicMath::DoublePi() < cover.maxTiltDegrees - edgeDegrees;
}

std::vector<ClusterPoint<double>*>* CalculateDiffVectors::calculateDiffVectors(ReflexVector* reflexes,
                                                                               Parameter* param,
                                                                               double* minCorner,
                                                                               double* maxCorner,
                                                                               bool useHalfSpace)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> CalculateDiffVectors::calculateDiffVectors", KRV::Debug, KRV::MethodControl);
    if (!reflexes || reflexes->empty() || !param)
        return nullptr;
    const double lower = param->getMinLength();
    const double upper = param->getMaxLength();
    const int code = param->getWhichReflectionMiddleShouldUsed();

    // From here the result is never null: a list without any vector inside the window comes back
    // empty.
    auto* result = new std::vector<ClusterPoint<double>*>();
    try {
        forEachDiffVector(centresOf(*reflexes, code), lower, upper, useHalfSpace, [&](const double* d) {
            add(result, d, minCorner, maxCorner);
            return true;
        });
    } catch (const std::bad_alloc&) {
        // The points are raw pointers, so they must be deleted before the list. The exception then
        // goes on to the caller, who gets no partial result.
        for (ClusterPoint<double>* p : *result)
            delete p;
        delete result;
        logger->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    logger->log("<< CalculateDiffVectors::calculateDiffVectors", KRV::Debug, KRV::MethodControl);
    return result;
}
