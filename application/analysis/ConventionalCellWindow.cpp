#include "analysis/ConventionalCellWindow.h"

#include "analysis/ConventionalCellWidget.h"

#include <memory>
#include <utility>

#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/UnitCell.h"

namespace ConventionalCellWindow {

namespace {

QWidget* programOpener(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, unsigned int handle, QWidget* parent)
{
    return new ConventionalCellWidget(cells, hub, handle, parent);
}

Opener& current()
{
    static Opener opener;
    return opener;
}

}  // namespace

std::vector<UnitCell*> acceptedSettings(const std::vector<UnitCell*>& sortedCandidates)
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
    std::vector<UnitCell*> cells;
    cells.reserve(kept.size());
    for (auto& c : kept)
        cells.push_back(c.release());
    return cells;
}

std::unique_ptr<UnitCell> sentForm(const UnitCell& given)
{
    std::unique_ptr<UnitCell> cell(given.isRealCell() ? given.getReciprocalCell() : new UnitCell(given));
    // The data set keeps the centring the cell was sent for.
    CellFrame::exchangeKeepingFit(*cell);
    return cell;
}

QWidget* open(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, unsigned int handle, QWidget* parent)
{
    return current() ? current()(cells, hub, handle, parent) : programOpener(cells, hub, handle, parent);
}

Opener install(Opener opener)
{
    return std::exchange(current(), std::move(opener));
}

}  // namespace ConventionalCellWindow
