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
    // The exchange only changes coordinates, not the lattice, so the fit stays with the cell:
    // setNewBase alone would reset it to an unfitted aP cell and the data set would lose the
    // centring it was sent for.
    const double quality = cell->getQualityIndex();
    const int cellCase = cell->getCellCase();
    const LATTICE::BravaisTypes type = cell->getBravaisType();
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    CellFrame::exchangeXY(a, b, c);
    cell->setNewBase(a, b, c, cell->isRealCell(), cell->isPrimitiv());
    cell->setQualityIndex(quality);
    cell->setCellCase(cellCase);
    cell->setBravaisType(type);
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
