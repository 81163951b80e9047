/*
 * Serves a list of named values as a two-column table, names in column 0 and values in column 1.
 * Views read cells through data and hand edits to setData, which converts them to the type already
 * stored, so a row's type survives its edits. Two signals then report the accepted value.
 */
#include "shell/TyxQVariantModel.h"

TyxQVariantModelRow::TyxQVariantModelRow(const QString& name, const QVariant& value, bool flag, const QString& toolTip,
                                         const QString& statusTip, const QString& whatsThis)
    : flag(flag), name(name), value(value), toolTip(toolTip), statusTip(statusTip), whatsThis(whatsThis)
{
}

TyxQVariantModel::TyxQVariantModel(const QVector<TyxQVariantModelRow>& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

int TyxQVariantModel::rowCount(const QModelIndex&) const { return m_rows.size(); }

int TyxQVariantModel::columnCount(const QModelIndex&) const { return 2; }

QVariant TyxQVariantModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    if (section == 0)
        return tr("Description");
    if (section == 1)
        return tr("Value");
    return QString("Column %1").arg(section);
}

Qt::ItemFlags TyxQVariantModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    // TyxQItemDelegate keys its editor objects by row alone, which works as long as a single
    // column is editable.
    if (index.column() == 1)
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    return QAbstractTableModel::flags(index);
}

QVariant TyxQVariantModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || role > Qt::WhatsThisRole)
        return QVariant();
    const TyxQVariantModelRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The value goes out with its own type, from which the delegate's factory picks the
        // editor.
        return index.column() == 1 ? row.value : QVariant(row.name);
    case Qt::ToolTipRole:
        return row.toolTip;
    case Qt::StatusTipRole:
        return row.statusTip;
    case Qt::WhatsThisRole:
        return row.whatsThis;
    default:  // decoration and edit roles: the delegates read the display role
        return QVariant();
    }
}

bool TyxQVariantModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() < 0 || index.row() >= m_rows.size())
        return false;
    // Converted in a copy, because a failed convert also alters the variant. In a row holding int
    // 5, the text "12" is stored as int 12, while "abc" is refused and 5 stays.
    QVariant converted = value;
    if (!converted.convert(m_rows.at(index.row()).value.userType()))
        return false;
    m_rows[index.row()].value = converted;
    // Both signals follow the assignment, so a listener that reads the model back gets the new
    // value.
    emit dataChanged(index, index);
    emit dataChangedInRow(index.row(), converted);
    return true;
}
