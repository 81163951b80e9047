// The conventional settings of a cell's lattice: the Bravais lattices its Niggli cell fits, best first.
#include "krvcore/cell/ConventionalSettings.h"

#include <algorithm>

#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"

std::vector<std::unique_ptr<UnitCell>> acceptedSettings(const std::vector<UnitCell*>& sortedCandidates)
{
    // The quality index is a penalty in the units of the lattice-character fit; 25 above the last
    // accepted setting is where a candidate stops being a plausible description of the same lattice.
    constexpr double kQualityGap = 25.0;
    std::vector<std::unique_ptr<UnitCell>> kept;
    double reference = sortedCandidates.empty() || !sortedCandidates.front()
                           ? 0.0
                           : sortedCandidates.front()->getQualityIndex();
    for (const UnitCell* candidate : sortedCandidates) {
        if (!candidate)
            continue;
        if (candidate->getQualityIndex() - reference >= kQualityGap)
            break;
        if (!candidate->fitParameterAndBravaisType())
            continue;
        kept.push_back(std::make_unique<UnitCell>(*candidate));
        reference = candidate->getQualityIndex();
    }
    return kept;
}

std::vector<std::unique_ptr<UnitCell>> conventionalSettings(const UnitCell& given)
{
    KRVLogger* logger = KRVLogger::getInstance();
    UnitCell cell(given);
    // A centred cell's lattice is that of its primitive cell, which its cell case gives; taken as
    // primitive itself it would stand for a lattice of fewer points.
    if (!cell.isPrimitiv() && !cell.transformIntoPrimitivCell())
        logger->log("The centred cell could not be brought into its primitive setting; it is taken as primitive.",
                    KRV::Warning, KRV::Information);
    std::unique_ptr<UnitCell> reduced(cell.isRealCell() ? new UnitCell(cell) : cell.getReciprocalCell());
    // The ranking tries only sums and differences of the given vectors and matches the characters of a
    // reduced cell, so it reaches the lattice's own setting from its Niggli cell alone: a cell from any
    // other primitive basis (the cell determination keeps its first three independent vectors) is
    // reduced first, and every basis of one lattice gives the same list.
    if (!NiggliReduction().niggliReduction(reduced.get(), 0)) {
        logger->log("The cell could not be Niggli-reduced; its conventional settings are sought from the cell as it is.",
                    KRV::Warning, KRV::Information);
        reduced->normalize();
    }

    std::vector<std::pair<double, UnitCell*>*> pairs;
    std::vector<UnitCell*> candidates;
    // The ranking hands out raw pointers; they are owned here from the moment they exist.
    struct Release {
        std::vector<std::pair<double, UnitCell*>*>& pairs;
        std::vector<UnitCell*>& candidates;
        ~Release()
        {
            for (auto* pair : pairs)
                if (pair) {
                    delete pair->second;
                    delete pair;
                }
            for (UnitCell* c : candidates)
                delete c;
        }
    } release{pairs, candidates};
    LatticeSymmetry().determineBravaisLattice(reduced.get(), &pairs, &candidates);
    std::sort(candidates.begin(), candidates.end(), &UnitCell::compareByQualityIndex);
    for (UnitCell* candidate : candidates)
        if (candidate)
            logger->log(candidate->getCellInformationAsString(), KRV::Debug, KRV::Information);
    return acceptedSettings(candidates);
}
