// The window "List of conventional cells": candidate cells in pixels or Angstrom, one sent as a data set's cell 0.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QGridLayout;
class QRadioButton;
class UiInstanceHandler;
class UnitCell;

// The candidates arrive in the difference-vector frame; the one the user sends is taken into the
// data set's cell frame first. Closing only hides the window: its creator owns it. It is a dialog of
// its parent (the difference-vector viewer), which the window manager keeps it above.
class ConventionalCellWidget : public QWidget {
    Q_OBJECT
public:
    // The cells are copied (a null list or null entries give no lines); the caller keeps them.
    ConventionalCellWidget(std::vector<UnitCell*>* cells, UiInstanceHandler* hub, uint handle, QWidget* parent);
    ~ConventionalCellWidget() override;

    // One line per cell, in the unit chosen.
    void fillList();

public slots:
    void okPressed();
    void pixelTriggered(bool checked);
    void angstromTriggered(bool checked);

private:
    void switchUnit(bool pixel);

    QComboBox* comboBox = nullptr;
    QGridLayout* layout = nullptr;
    // Entry i of both lists is the same cell: in pixels (reciprocal) and in Angstrom (real).
    std::vector<std::unique_ptr<UnitCell>> reciprocalCells;
    std::vector<std::unique_ptr<UnitCell>> realCells;
    unsigned int handle;
    UiInstanceHandler* hub;
    QRadioButton* pixelButton = nullptr;
    QRadioButton* angstromButton = nullptr;
    bool usePixel = false;
};
