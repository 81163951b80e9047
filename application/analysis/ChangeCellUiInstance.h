// The cell editor dock of one data set: a tab per cell number, each edit sent on at once.
#pragma once

#include <QTabWidget>

#include <vector>

#include "shell/AnalysisServices.h"

class ChangeCellTabWidget;
class KRVLogger;
class MRCDataHandler;
class UnitCell;

// Page n edits cell n (0 the main cell, 1 the second cell). The editor only relays: a page's
// change goes out as fireSaveCell, the window hub stores it and hands the stored cell back
// through updateSpace. Deletes itself when closed.
class ChangeCellUiInstance : public QTabWidget, public AnalysisServices::CellEditor {
    Q_OBJECT
public:
    ChangeCellUiInstance(QWidget* parent, uint handle);
    ~ChangeCellUiInstance() override;

    QWidget* widget() override { return this; }
    void addCellTab(int cellNumber);
    // The page of a cell number (null for any other number).
    ChangeCellTabWidget* page(int cellNumber) const;

signals:
    // The cell stays the sending page's; a receiver copies what it keeps.
    void fireSaveCell(uint handle, int cellNumber, UnitCell* cell);

public slots:
    // The page of the number takes the cell (a copy) and is shown; other numbers do nothing.
    void updateSpace(int cellNumber, UnitCell* cell) override;
    void updateCell(uint handle, int cellNumber, UnitCell* cell);

private:
    QWidget* m_parent;
    unsigned int m_handle;
    MRCDataHandler* m_registry;
    KRVLogger* m_logger;
    std::vector<ChangeCellTabWidget*> m_pages;
};
