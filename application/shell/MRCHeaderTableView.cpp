/*
 * Shows the fields of an MRC header that lives elsewhere as numbered rows and carries edits back
 * into it. The row number is the key everywhere: the constructor fills each row through the same
 * row-to-field functions that dataChanged uses to write, so showing and storing agree on the
 * field. An accepted edit goes from the model's dataChangedInRow signal to dataChanged, which
 * changes the header in place. The view only borrows the header, which must stay valid for as long
 * as edits can arrive.
 */
#include "shell/MRCHeaderTableView.h"

#include <QHeaderView>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "shell/TyxQItemDelegate.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
// The last row. Rows 0 to 26 index the names array in the constructor, so raising this number
// without adding a name there would read past the array's end.
constexpr int kLabelRow = 26;

// The header's float fields by row; null for the rows that are no float.
float* floatFieldOfRow(mrcH& h, int row)
{
    switch (row) {
    case 7: return &h.xlen;
    case 8: return &h.ylen;
    case 9: return &h.zlen;
    case 10: return &h.alpha;
    case 11: return &h.beta;
    case 12: return &h.gamma;
    case 13: return &h.amin;
    case 14: return &h.amax;
    case 15: return &h.amean;
    default:
        // Rows 17 to 25 map to cellBaseVectors[0] to [8]; row 20, for example, gives index 3.
        if (row >= 17 && row <= 25)
            return &h.cellBaseVectors[row - 17];
        return nullptr;
    }
}

// The 32-bit integer fields by row, null for the others. Row 16 (nreal) is missing because that
// field has 16 bits and cannot be reached through this pointer type; the callers handle it
// themselves.
std::int32_t* intFieldOfRow(mrcH& h, int row)
{
    switch (row) {
    case 0: return &h.nx;
    case 1: return &h.ny;
    case 2: return &h.nz;
    case 3: return &h.mode;
    case 4: return &h.mx;
    case 5: return &h.my;
    case 6: return &h.mz;
    default: return nullptr;
    }
}

// The label characters up to the first zero byte; a label that fills all its bytes has none.
QString labelText(const mrcH& h)
{
    const std::size_t length = strnlen(h.labl, sizeof h.labl);
    return QString::fromLatin1(h.labl, static_cast<int>(length));
}
}  // namespace

MRCHeaderTableView::MRCHeaderTableView(mrcH* header, QWidget* parent) : QTableView(parent), header(header)
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setItemDelegate(new TyxQItemDelegate(this));
    if (!tableModel) {
        const char* const names[] = {
            "Number of columns",
            "Number of rows",
            "Number of sections",
            "MODE - Types of pixel in image",
            "Number of intervals along X",
            "Number of intervals along Y",
            "Number of intervals along Z",
            "XLEN Cell Dimensions (Angstroms)",
            "YLEN Cell Dimensions (Angstroms)",
            "ZLEN Cell Dimensions (Angstroms)",
            "ALPHA \tCell Angles (Degrees)",
            "BETA \tCell Angles (Degrees)",
            "GAMMA \tCell Angles (Degrees)",
            "AMIN \tMinimum density value",
            "AMAX \tMaximum density value",
            "AMEAN \tMean density value",
            "Number of floats in extended header",
            "cellBaseVectors[0]",
            "cellBaseVectors[1]",
            "cellBaseVectors[2]",
            "cellBaseVectors[3]",
            "cellBaseVectors[4]",
            "cellBaseVectors[5]",
            "cellBaseVectors[6]",
            "cellBaseVectors[7]",
            "cellBaseVectors[8]",
            "labl",
        };
        rows.clear();
        for (int row = 0; row <= kLabelRow; ++row) {
            QVariant value;
            // The tests divide the rows completely: 0 to 6 are integers, 7 to 15 and 17 to 25
            // floats, 16 is nreal, and so only row 26, the label, reaches the last branch.
            if (std::int32_t* field = intFieldOfRow(*header, row))
                value = int(*field);
            else if (float* field = floatFieldOfRow(*header, row))
                value = double(*field);
            else if (row == 16)
                value = int(header->nreal);
            else
                value = labelText(*header);
            rows.append(TyxQVariantModelRow(tr(names[row]), value, true, "StatusTip", "Whassisdas?", QString()));
        }
        tableModel = new TyxQVariantModel(rows, nullptr);
        // The class also brings QTableView's own dataChanged into scope, so the overload with a
        // row and a value has to be picked by its argument types.
        connect(tableModel.data(), &TyxQVariantModel::dataChangedInRow, this,
                qOverload<int, const QVariant&>(&MRCHeaderTableView::dataChanged));
    }
    setModel(tableModel);
}

MRCHeaderTableView::~MRCHeaderTableView()
{
    // The model has no Qt parent; the view is its only user.
    delete tableModel.data();
}

bool MRCHeaderTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Stops the editor from opening, whatever the trigger. dataChanged tests the rows again
    // because a value can also reach the model without an editor.
    if (isReadOnlyRow(index.row()))
        return false;
    return QTableView::edit(index, trigger, event);
}

void MRCHeaderTableView::dataChanged(int row, const QVariant& val)
{
    if (isReadOnlyRow(row))
        return;
    if (std::int32_t* field = intFieldOfRow(*header, row)) {
        *field = val.toInt();
    } else if (float* field = floatFieldOfRow(*header, row)) {
        const double value = val.toDouble();
        // Only finite values are tested: 1e39 exceeds the float maximum of about 3.4e38 and is
        // refused, while an infinity skips this branch and is stored, since a float can represent
        // it.
        if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max())) {
            // A float field cannot hold it: keep the header's value and show it again.
            KRVLogger::getInstance()->log("MRC header: " + rows.at(row).name.toStdString() + " cannot hold " +
                                              numberToString(value) + "; the value stays " +
                                              numberToString(*field) + ".",
                                          KRV::Warning, KRV::Information);
            // If this reports a change in turn, the value is the field's own and passes the range
            // test, so the exchange ends after one round.
            tableModel->setData(tableModel->index(row, 1), double(*field), Qt::EditRole);
            return;
        }
        *field = static_cast<float>(value);
    } else if (row == 16) {
        // The 16-bit field keeps the low 16 bits of the integer.
        header->nreal = static_cast<std::int16_t>(static_cast<std::uint16_t>(val.toInt()));
    }
    // The label (row 26) and any other row: the table only.
}
