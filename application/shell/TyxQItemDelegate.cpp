/*
 * Gives each edited cell an editor chosen by the type of its value and carries the value between
 * model and widget. createEditor gets an editor object from the factory and stores it under its
 * row; setEditorData and setModelData look it up there to fill and read the widget. Rows without a
 * stored object fall back to QItemDelegate.
 */
#include "shell/TyxQItemDelegate.h"

#include <QtGlobal>

TyxQItemDelegate::TyxQItemDelegate(QObject* parent) : QItemDelegate(parent)
{
    // createEditor is const and stores through this signal; emitted in the delegate's own thread,
    // it runs the slot before emit returns.
    connect(this, &TyxQItemDelegate::delegateCreated, this, &TyxQItemDelegate::catchDelegate);
}

TyxQItemDelegate::~TyxQItemDelegate() { qDeleteAll(delegates); }

TyxDelegateInterface* TyxQItemDelegate::interfaceOfRow(int row) const { return delegates.value(row, nullptr); }

QWidget* TyxQItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    const QVariant value = index.model()->data(index, Qt::DisplayRole);
    TyxDelegateInterface* di = factory.createDelegate(value.type(), parent, index);
    if (!di)
        return QItemDelegate::createEditor(parent, option, index);
    // Storing the editor object changes the delegate's bookkeeping, not what it shows.
    emit const_cast<TyxQItemDelegate*>(this)->delegateCreated(di, index);
    QWidget* editor = di->createWidget(parent);
    editor->installEventFilter(const_cast<TyxQItemDelegate*>(this));
    return editor;
}

void TyxQItemDelegate::catchDelegate(TyxDelegateInterface* di, const QModelIndex& mi)
{
    const int row = mi.row();
    if (TyxDelegateInterface* before = interfaceOfRow(row)) {
        // QHash::insert would merely overwrite the pointer, so the row's earlier object has to be
        // deleted first.
        delete before;
        qWarning("[Error] TyxQItemDelegate::catchDelegate");
    }
    delegates.insert(row, di);
}

void TyxQItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    TyxDelegateInterface* di = interfaceOfRow(index.row());
    if (!di) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // The comparison relies on createWidget returning the same widget when called again.
    if (editor != di->createWidget(nullptr))
        qWarning("[Error] TyxQItemDelegate::setEditorData");
    di->setValue(index.model()->data(index, Qt::DisplayRole));
}

void TyxQItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    TyxDelegateInterface* di = interfaceOfRow(index.row());
    if (!di) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (editor != di->createWidget(nullptr))
        qWarning("[Error] TyxQItemDelegate::setModelData");
    // The result is not checked: after a refusal by TyxQVariantModel the row keeps its old value.
    model->setData(index, di->value(), Qt::EditRole);
}

void TyxQItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}
