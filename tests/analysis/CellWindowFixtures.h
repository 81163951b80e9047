// The cell windows' surroundings: a main window with its property dock, the window hub, cells compared by value.
#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "krvcore/cell/UnitCell.h"
#include "shell/MRCDataHandler.h"
#include "shell/PropertiesArea.h"
#include "shell/PropertyWindow.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "gui_support/WorkspaceShellView.h"

// What the window hub asks of the main window here: the workspace and the property window whose
// bottom dock takes the cell editor.
class CellShell : public WorkspaceShellView {
public:
    CellShell() : WorkspaceShellView(true) {}
};

// A hub on the shell, and the Properties Area it informs.
inline std::unique_ptr<UiInstanceHandler> hubFor(CellShell& shell)
{
    auto hub = std::make_unique<UiInstanceHandler>(&shell);
    shell.hub = hub.get();
    shell.area = new PropertiesArea(shell.propertyDock, shell.properties, hub.get(), shell.currentDataSet());
    return hub;
}

using Base = std::array<double, 9>;  // a, b, c one after the other

inline Base flatBaseOf(const UnitCell& cell)
{
    Base base{};
    cell.getBase(&base[0], &base[3], &base[6]);
    return base;
}

inline Base exchangedXY(Base base)
{
    for (int v = 0; v < 3; ++v)
        std::swap(base[3 * v], base[3 * v + 1]);
    return base;
}

// Equal within a relative tolerance of the largest component (float noise of one conversion).
inline ::testing::AssertionResult sameBase(const Base& actual, const Base& expected, double relative = 1e-9)
{
    double scale = 0.0;
    for (double x : expected)
        scale = std::max(scale, std::fabs(x));
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= relative * scale))
            return ::testing::AssertionFailure() << "component " << i << ": " << actual[i] << " instead of "
                                                 << expected[i];
    return ::testing::AssertionSuccess();
}

inline UnitCell reciprocalCell(const Base& base, double pixelSize)
{
    return UnitCell(&base[0], &base[3], &base[6], pixelSize, false, true, LATTICE::aP);
}
