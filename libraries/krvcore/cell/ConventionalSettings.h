// The conventional settings of a cell's lattice: the Bravais lattices its Niggli cell fits, best first.
#pragma once

#include <memory>
#include <vector>

#include "tyxcore/TyxExport.h"

class UnitCell;

// The settings worth offering, from candidates sorted by ascending quality index: scanning in
// order, a candidate 25 or more above the last accepted one (at first the best candidate) ends the
// scan; one whose parameters and Bravais type do not fit is skipped. Copies of the candidates.
KRV_EXPORT std::vector<std::unique_ptr<UnitCell>> acceptedSettings(const std::vector<UnitCell*>& sortedCandidates);

// The conventional real cells that describe the lattice of the given cell (real or reciprocal,
// held in the cell frame), from its Niggli cell, ranked by quality index and accepted as
// acceptedSettings accepts them. A centred cell stands for the lattice of its primitive cell. Any
// primitive basis of one lattice gives the same list; the given cell is not changed.
KRV_EXPORT std::vector<std::unique_ptr<UnitCell>> conventionalSettings(const UnitCell& cell);
