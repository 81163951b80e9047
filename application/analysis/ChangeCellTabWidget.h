// One page of the cell editor: a cell held as reciprocal cell (pixels) and as real cell (Angstrom).
#pragma once

#include <QTabWidget>

#include <memory>

class QVBoxLayout;
class SpaceTab;
class UnitCell;

// After construction and after every change one of the two cells is the reciprocal of the other,
// computed afresh from it; the page owns both.
class ChangeCellTabWidget : public QTabWidget {
    Q_OBJECT
public:
    // Starts from a copy of the cell (the unit cell when none is given); the caller keeps it.
    ChangeCellTabWidget(QWidget* parent, uint handle, int cellNumber, UnitCell* cell);
    ~ChangeCellTabWidget() override;

    // Takes the values of s, which may be one of the page's own cells changed in place, recomputes
    // the other form and refreshes the form.
    void changeCell(UnitCell* s);
    // Sends the reciprocal cell, the form the data set stores.
    void sendChangedCell();
    void setupTabs();
    void showCellValues();

    UnitCell* reciprocalCell() const { return m_reciprocalCell.get(); }
    UnitCell* realCell() const { return m_realCell.get(); }
    int cellNumber() const { return m_cellNumber; }
    SpaceTab* form() const { return m_form; }

    // The page holds its form through a layout of its own, not as a tab: the sizes a tab widget
    // gives would leave the form out and let the editor cut it off.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void fireSaveCell(uint handle, int cellNumber, UnitCell* cell);

public slots:
    void SavePressed();

private:
    unsigned int m_handle;
    int m_cellNumber;
    std::unique_ptr<UnitCell> m_reciprocalCell;
    std::unique_ptr<UnitCell> m_realCell;
    QVBoxLayout* m_layout = nullptr;
    QTabWidget* m_innerTabs = nullptr;
    SpaceTab* m_form = nullptr;
};
