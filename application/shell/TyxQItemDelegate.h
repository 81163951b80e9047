// Item delegate of the property table: per-type editors from TyxDelegateWidgetFactory, Qt's own for other types.
#pragma once

#include <QHash>
#include <QItemDelegate>

#include "shell/TyxDelegateInterface.h"

// Editor objects are kept by row (the model has one editable column) until the next edit of the
// same row replaces them or the delegate goes.
class TyxQItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit TyxQItemDelegate(QObject* parent);
    ~TyxQItemDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void delegateCreated(TyxDelegateInterface* di, const QModelIndex& mi);

private slots:
    void catchDelegate(TyxDelegateInterface* di, const QModelIndex& mi);

private:
    TyxDelegateInterface* interfaceOfRow(int row) const;

    QHash<int, TyxDelegateInterface*> delegates;
    mutable TyxDelegateWidgetFactory factory;
};
