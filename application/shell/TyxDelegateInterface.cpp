/*
 * Turns property values into editor widgets and back. The factory picks an object by the value's
 * type; its createWidget has to come first, since setValue does nothing without a widget and value
 * then gives a default or an invalid QVariant. The widgets are held by QPointer, so once the view
 * has deleted one, the object sees null instead of a dangling pointer.
 */
#include "shell/TyxDelegateInterface.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <limits>

// Index 0 is "true", the order in which createWidget adds the items; without a widget the answer
// is false.
QVariant TyxCheckBoxDelegate::value() { return widget && widget->currentIndex() == 0; }

void TyxCheckBoxDelegate::setValue(const QVariant& value)
{
    if (widget)
        widget->setCurrentIndex(value.toBool() ? 0 : 1);
}

QWidget* TyxCheckBoxDelegate::createWidget(QWidget* parent)
{
    if (!widget) {
        widget = new QComboBox(parent);
        widget->addItem(QCoreApplication::translate("TyxCheckBoxDelegate", "true"), true);
        widget->addItem(QCoreApplication::translate("TyxCheckBoxDelegate", "false"), false);
    }
    return widget;
}

TyxSpinBoxDelegate::TyxSpinBoxDelegate(int mode) : mode(mode) {}

QVariant TyxSpinBoxDelegate::value()
{
    if (mode == 0) {
        if (auto* box = qobject_cast<QSpinBox*>(widget)) {
            box->interpretText();
            return box->value();
        }
    } else if (mode == 1) {
        if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
            box->interpretText();
            return box->value();
        }
    }
    return QVariant();
}

void TyxSpinBoxDelegate::setValue(const QVariant& value)
{
    if (mode == 0) {
        if (auto* box = qobject_cast<QSpinBox*>(widget))
            box->setValue(value.toInt());
    } else if (mode == 1) {
        if (auto* box = qobject_cast<QDoubleSpinBox*>(widget))
            box->setValue(value.toDouble());
    }
}

QWidget* TyxSpinBoxDelegate::createWidget(QWidget* parent)
{
    if (widget)
        return widget;
    if (mode == 0) {
        auto* box = new QSpinBox(parent);
        // Qt's default range of 0 to 99 would clamp other values: 250 would be shown, and read
        // back, as 99.
        box->setRange(std::numeric_limits<int>::lowest(), std::numeric_limits<int>::max());
        widget = box;
    } else if (mode == 1) {
        auto* box = new QDoubleSpinBox(parent);
        box->setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
        // A spin box rounds to its decimals: Qt's default of two would turn 0.1234 into 0.12.
        box->setDecimals(10);
        widget = box;
    }
    return widget;
}

TyxLineEditDelegate::TyxLineEditDelegate() : stringMode(true) {}

TyxLineEditDelegate::TyxLineEditDelegate(bool stringMode) : stringMode(stringMode) {}

QVariant TyxLineEditDelegate::value()
{
    const QString text = widget ? widget->text() : QString();
    if (stringMode)
        return text;
    // An empty field gives the null character, as at(0) needs at least one character.
    return text.isEmpty() ? QChar() : text.at(0);
}

void TyxLineEditDelegate::setValue(const QVariant& value)
{
    if (widget)
        widget->setText(value.toString());
}

QWidget* TyxLineEditDelegate::createWidget(QWidget* parent)
{
    if (!widget) {
        widget = new QLineEdit(parent);
        // The limit also cuts text that setValue puts in: "abc" becomes "a".
        if (!stringMode)
            widget->setMaxLength(1);
    }
    return widget;
}

TyxDelegateInterface* TyxDelegateWidgetFactory::createDelegate(QVariant::Type type, QWidget*, const QModelIndex&)
{
    switch (type) {
    case QVariant::Bool:
        return new TyxCheckBoxDelegate();
    case QVariant::Int:
        return new TyxSpinBoxDelegate(0);
    case QVariant::Double:
        return new TyxSpinBoxDelegate(1);
    case QVariant::Char:
        return new TyxLineEditDelegate(false);
    case QVariant::String:
        return new TyxLineEditDelegate(true);
    // Other numeric types end here too: an unsigned, 64-bit or float value gets no spin box.
    default:
        return nullptr;
    }
}
