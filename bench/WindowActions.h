// The benchmarks that walk the program's road reach its actions by their texts, as a user does.
#pragma once

#include <QAction>
#include <QLatin1String>
#include <QWidget>

// The window's action of this text (its ampersand included), or null.
inline QAction* actionNamed(QWidget& window, const char* text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QLatin1String(text))
            return action;
    return nullptr;
}
