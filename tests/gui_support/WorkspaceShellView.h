// The main window as the window hub sees it in the tests of the windows it makes: a workspace and,
// where a test asks for it, the Properties Area's dock and window, which take the cell editor. Every other
// request of the hub does nothing; a test overrides what it wants to watch.
#pragma once

#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QString>

#include "shell/CurrentDataSetOwner.h"
#include "shell/PropertyWindow.h"
#include "shell/ShellView.h"

class PropertiesArea;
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
    UiInstanceHandler* windowHub() override { return hub; }
    // The current data set: nothing on screen follows it here.
    CurrentDataSetOwner& currentDataSet() override { return owner; }
    void DisplayProgress(int, const QString&, int, int) override {}
    void hideProgressDialog() override {}
    void arrangeInfoWindows() override {}
    void updateActionStatus(int) override {}
    void updateUiAfterClose(int) override {}
    void activateAndRaise() override {}

    CurrentDataSetOwner owner;
    QMdiArea* workspace = nullptr;
    QDockWidget* propertyDock = nullptr;
    PropertyWindow* properties = nullptr;
    // Where the property dock is: made by the test with its hub; owned by the property window.
    PropertiesArea* area = nullptr;
    UiInstanceHandler* hub = nullptr;
};
