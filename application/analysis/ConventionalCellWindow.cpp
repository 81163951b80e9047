/*
 * Converts a chosen cell to the form a data set stores, and opens the list window through a
 * replaceable opener that current() holds for the whole program.
 */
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

std::unique_ptr<UnitCell> sentForm(const UnitCell& given)
{
    // Either branch yields a new cell, so the exchange in place leaves the given one unchanged.
    std::unique_ptr<UnitCell> cell(given.isRealCell() ? given.getReciprocalCell() : new UnitCell(given));
    // The data set keeps the centring the cell was sent for.
    CellFrame::exchangeKeepingFit(*cell);
    return cell;
}

QWidget* open(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, unsigned int handle, QWidget* parent)
{
    // An empty std::function tests false; calling it would throw.
    return current() ? current()(cells, hub, handle, parent) : programOpener(cells, hub, handle, parent);
}

Opener install(Opener opener)
{
    // An empty result stands for the program's own opener; passing it back restores that.
    return std::exchange(current(), std::move(opener));
}

}  // namespace ConventionalCellWindow
