// How the difference-vector window opens the list of conventional cells of its cell.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class UiInstanceHandler;
class UnitCell;

namespace ConventionalCellWindow {

// The cell as "Sent to 3D Viewer" sends it: its reciprocal form (pixels), taken from the viewer's
// frame into the data set's (x and y exchanged), with its fit (quality index, cell case, Bravais
// type) kept. A new cell owned by the caller.
std::unique_ptr<UnitCell> sentForm(const UnitCell& cell);

// Opens the list window with copies of the cells (the caller keeps its cells), the window hub, the
// handle and the parent; returns the new window, or null when none could be made.
using Opener = std::function<QWidget*(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, unsigned int handle,
                                      QWidget* parent)>;

QWidget* open(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, unsigned int handle, QWidget* parent);

// Replaces the opener (an empty one: the program's own again) and returns the one in use before;
// tests use it to see which cells are offered.
Opener install(Opener opener);

}  // namespace ConventionalCellWindow
