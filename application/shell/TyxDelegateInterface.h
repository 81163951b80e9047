// Editor objects of the property table, one kind per value type, and the factory that picks them.
#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QWidget;

// One editor in use. The widget is made on the first createWidget and returned on every later
// call whatever the parent; it belongs to the view, which deletes it when the edit ends.
class TyxDelegateInterface {
public:
    TyxDelegateInterface() = default;
    TyxDelegateInterface(const TyxDelegateInterface&) = delete;
    TyxDelegateInterface& operator=(const TyxDelegateInterface&) = delete;

    virtual QVariant value() = 0;
    virtual void setValue(const QVariant& value) = 0;
    virtual QWidget* createWidget(QWidget* parent) = 0;
    // Leaves the widget alone.
    virtual ~TyxDelegateInterface() = default;
};

// Booleans: a combo box of "true" and "false".
class TyxCheckBoxDelegate : public TyxDelegateInterface {
public:
    QVariant value() override;
    void setValue(const QVariant& value) override;
    QWidget* createWidget(QWidget* parent) override;

private:
    QPointer<QComboBox> widget;
};

// Numbers: an integer spin box over the 32-bit range (mode 0) or a double spin box over the double
// range with 10 decimals (mode 1).
class TyxSpinBoxDelegate : public TyxDelegateInterface {
public:
    explicit TyxSpinBoxDelegate(int mode);

    // Commits the typed text first.
    QVariant value() override;
    void setValue(const QVariant& value) override;
    QWidget* createWidget(QWidget* parent) override;

private:
    QPointer<QWidget> widget;
    int mode;
};

// Texts: a line edit that gives its whole text (string mode) or its first character (character
// mode, at most one character long).
class TyxLineEditDelegate : public TyxDelegateInterface {
public:
    TyxLineEditDelegate();
    explicit TyxLineEditDelegate(bool stringMode);

    QVariant value() override;
    void setValue(const QVariant& value) override;
    QWidget* createWidget(QWidget* parent) override;

private:
    QPointer<QLineEdit> widget;
    bool stringMode;
};

class TyxDelegateWidgetFactory {
public:
    TyxDelegateWidgetFactory() = default;
    virtual ~TyxDelegateWidgetFactory() = default;

    // A new editor object for the type, owned by the caller, or null for a type that has none
    // (the item delegate then falls back to Qt's own editor). parent and index are not used.
    virtual TyxDelegateInterface* createDelegate(QVariant::Type type, QWidget* parent, const QModelIndex& index);
};
