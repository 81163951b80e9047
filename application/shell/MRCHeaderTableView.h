// Editable table of 27 fields of a data set's in-memory MRC header, written back at every accepted edit.
#pragma once

#include <QPointer>
#include <QTableView>
#include <QVector>

#include "shell/TyxQVariantModel.h"

struct mrcH;

// Rows 0 to 3 (nx, ny, nz, mode) describe the voxels the data set holds and the file writer writes
// the header as it stands, so they are shown but cannot be edited: a changed nx would make the next
// saved file contradict its own data.
class MRCHeaderTableView : public QTableView {
    Q_OBJECT
public:
    MRCHeaderTableView(mrcH* header, QWidget* parent);
    ~MRCHeaderTableView() override;

    // The rows that describe the stored voxels.
    static bool isReadOnlyRow(int row) { return row >= 0 && row <= 3; }

public slots:
    // Writes the value of one edited row into the header.
    virtual void dataChanged(int row, const QVariant& val);

protected:
    using QTableView::dataChanged;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    QVector<TyxQVariantModelRow> rows;
    QPointer<TyxQVariantModel> tableModel;
    mrcH* header;
};
