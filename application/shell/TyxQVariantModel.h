// Table model of named values ("Description", "Value") whose value cells can be edited by type.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>

// One named value with its help texts, copied by value.
class TyxQVariantModelRow {
public:
    TyxQVariantModelRow() = default;
    TyxQVariantModelRow(const QString& name, const QVariant& value, bool flag, const QString& toolTip,
                        const QString& statusTip, const QString& whatsThis);

    const QString& getName() const { return name; }
    const QVariant& getValue() const { return value; }
    const QString& getToolTip() const { return toolTip; }
    const QString& getStatusTip() const { return statusTip; }
    const QString& getWhatsThis() const { return whatsThis; }

    // Set by the creator of the row; nothing in the model or the delegates reads it.
    bool flag = false;
    QString name;
    // Its type fixes the editor and the type every edit is converted to.
    QVariant value;
    QString toolTip;
    QString statusTip;
    QString whatsThis;
};

// Keeps its own copy of the rows; an accepted edit changes that copy and is announced with the row
// number (dataChangedInRow), so that the owner of the data can write it back.
class TyxQVariantModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TyxQVariantModel(const QVector<TyxQVariantModelRow>& rows, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edit role only: the value is converted to the type the row holds; a value that does not
    // convert is refused (false) and changes nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void dataChangedInRow(int row, const QVariant& value);

private:
    QVector<TyxQVariantModelRow> m_rows;
};
