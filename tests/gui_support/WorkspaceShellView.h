// The main window as the window hub sees it in the tests of the windows it makes: a workspace and,
// where a test asks for it, the property window whose dock takes the cell editor. Every other
// request of the hub does nothing; a test overrides what it wants to watch.
#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QString>

#include "shell/PropertyWindow.h"
#include "shell/ShellView.h"

class UiInstanceHandler;

class WorkspaceShellView : public QMainWindow, public ShellView {
public:
    explicit WorkspaceShellView(bool withPropertyDock = false)
    {
        setCentralWidget(workspace = new QMdiArea(this));
        if (withPropertyDock) {
            propertyDock = new QDockWidget("Properties Area", this);
            properties = new PropertyWindow(this);
            propertyDock->setWidget(properties);
            addDockWidget(Qt::RightDockWidgetArea, propertyDock);
            resize(900, 700);
        }
    }
    QMdiArea* centralWorkspace() override { return workspace; }
    DataInspectorWindow* dataInspector() override { return nullptr; }
    PropertyWindow* propertyWindow() override { return properties; }
    QDockWidget* propertiesDock() override { return propertyDock; }
    UiInstanceHandler* windowHub() override { return hub; }
    void DisplayProgress(int, const QString&, int, int) override {}
    void hideProgressDialog() override {}
    void arrangeInfoWindows() override {}
    void updateActionStatus(int) override {}
    void showCurrentDataSetInfo() override {}
    void showCurrentCellEditor(bool) override {}
    void updateUiAfterClose(int) override {}
    void activateAndRaise() override {}

    QMdiArea* workspace = nullptr;
    QDockWidget* propertyDock = nullptr;
    PropertyWindow* properties = nullptr;
    UiInstanceHandler* hub = nullptr;
};
