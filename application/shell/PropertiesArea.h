// The Properties Area: the current data set's details and cell editor, each docked in the property window.
#pragma once

#include <QObject>
#include <QPointer>

#include "shell/AnalysisServices.h"

class CurrentDataSetOwner;
class MRCDataHandler;
class PropertyWindow;
class QDockWidget;
class UiInstanceHandler;
class ViewDataSetInfoWidget;

// The details window and the cell editor show one data set each and read or write its record in
// the registry, so they must never outlive it: the area follows the current data set's owner by
// itself, drops whatever shows a data set the hub releases, and is empty once none is left (the
// dock is then hidden too). The editor's cells go to the hub, the one road of cell changes, and
// the hub tells the area of every cell it stored.
class PropertiesArea : public QObject {
    Q_OBJECT
public:
    // area: the main window's dock "Properties Area"; window: the property window inside it.
    PropertiesArea(QDockWidget* area, PropertyWindow* window, UiInstanceHandler* hub, CurrentDataSetOwner& current);
    ~PropertiesArea() override;

    QDockWidget* dock() const { return area; }
    PropertyWindow* window() const { return properties; }

    // The details of the handle's data set, replacing those shown; nothing for a released handle.
    void showDetails(int handle);
    // The details on their "MRC Header" tab.
    void showHeader(int handle);
    // Removes the cell editor; with show, builds a new one for the handle.
    void showCellEditor(bool show, int handle);
    // The current data set's details and, for a volume, its cell editor (a tilt series has none; a
    // data set of another kind leaves the editor as it is). With none current, the area is empty
    // and hidden.
    void showCurrent();

    // The handle whose details are shown, and the one the cell editor edits; -1 for none.
    int detailsHandle() const;
    int cellEditorHandle() const;

private:
    void follow(int handle);
    void cellStored(unsigned int handle, int cellNumber);
    void released(unsigned int handle);
    void renamed(unsigned int handle);
    void removeDetails();
    void removeCellEditor();
    // Docks the window in the property window's area and shows the Properties Area.
    QDockWidget* addDock(QWidget* window, Qt::DockWidgetArea where);
    void shareHeight();

    QDockWidget* area;
    PropertyWindow* properties;
    QPointer<UiInstanceHandler> hub;
    CurrentDataSetOwner& current;
    MRCDataHandler* registry;
    QPointer<ViewDataSetInfoWidget> details;
    QPointer<QDockWidget> detailsDock;
    int detailsOf = -1;
    QPointer<QWidget> editor;
    AnalysisServices::CellEditor* editorView = nullptr;
    QPointer<QDockWidget> editorDock;
    int editorOf = -1;
};
