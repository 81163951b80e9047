#include "viewers/TyxQAction.h"

TyxQAction::TyxQAction(const QString& text, QObject* parent) : QAction(text, parent) {}

void TyxQAction::uncheck()
{
    // setChecked emits toggled but not triggered, so the slot behind the action stays quiet.
    setChecked(false);
}
