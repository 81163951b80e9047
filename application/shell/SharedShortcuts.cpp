/*
 * Adds actions of the main window to another window, so that their shortcuts work there too. It
 * gathers the candidates first, as the search for the window's own keys has to leave them out, and
 * then adds those whose keys are all free. Repeated calls add no action twice.
 */
#include "shell/SharedShortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QShortcut>
#include <QWidget>

namespace {

// The keys the window's own actions and shortcuts take, the main window's shared ones aside.
QList<QKeySequence> keysOwnedBy(const QWidget* window, const QList<QAction*>& shared)
{
    QList<QKeySequence> keys;
    for (const QAction* action : window->findChildren<QAction*>())
        if (!shared.contains(const_cast<QAction*>(action)))
            keys += action->shortcuts();
    for (const QAction* action : window->actions())
        if (!shared.contains(const_cast<QAction*>(action)))
            keys += action->shortcuts();
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        keys += shortcut->key();
    return keys;
}

}  // namespace

void offerMainWindowShortcuts(QWidget* window, QMainWindow* mainWindow)
{
    if (!window || !mainWindow || window == mainWindow || !window->isWindow() || window->isModal())
        return;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return;
    QList<QAction*> shared;
    // Direct children only: a deeper search would also find actions of tool windows that are
    // children of the main window.
    for (QAction* action : mainWindow->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (!action->shortcuts().isEmpty() && action->shortcutContext() == Qt::WindowShortcut)
            shared.append(action);
    const QList<QKeySequence> owned = keysOwnedBy(window, shared);
    for (QAction* action : shared) {
        if (window->actions().contains(action))
            continue;
        bool free = true;
        // One taken key withholds the whole action: with Ctrl+W and Ctrl+F4 on it, a window using
        // Ctrl+W gets neither.
        for (const QKeySequence& key : action->shortcuts())
            free = free && !owned.contains(key);
        if (free)
            window->addAction(action);
    }
}
