#include "shell/PropertiesArea.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTimer>

#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/mrcH.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"
#include "shell/PropertyWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewDataSetInfoWidget.h"
#include "shell/WindowPlacer.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
void warn(const std::string& text) { KRVLogger::getInstance()->log(text, KRV::Warning, KRV::Information); }

// A docked window and its dock leave the property window now and are deleted by the event loop: a
// slot of the window may be running.
void removeDocked(QWidget* window, QDockWidget* dock, PropertyWindow* properties)
{
    if (window)
        window->deleteLater();
    if (dock) {
        properties->removeDockWidget(dock);
        dock->deleteLater();
    }
}
}  // namespace

PropertiesArea::PropertiesArea(QDockWidget* area, PropertyWindow* window, UiInstanceHandler* hub,
                               CurrentDataSetOwner& current)
    : QObject(window), area(area), properties(window), hub(hub), current(current),
      registry(MRCDataHandler::getInstance())
{
    connect(&current, &CurrentDataSetOwner::changed, this, &PropertiesArea::follow);
    if (hub) {
        connect(hub, &UiInstanceHandler::cellStored, this, &PropertiesArea::cellStored);
        connect(hub, &UiInstanceHandler::volumeReleased, this, &PropertiesArea::released);
        connect(hub, &UiInstanceHandler::dataSetRenamed, this, &PropertiesArea::renamed);
    }
    // Shown again by its toggle, the area reads the current data set anew: what changed while it was
    // hidden (a header the cell went into, a new file name) shows.
    connect(area, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && this->current.handle() >= 0) {
            KRVLogger::getInstance()->log("MainWindow visibilityOfPropertyWindowChanged", KRV::Debug,
                                          KRV::MethodControl);
            showCurrent();
        }
    });
}

PropertiesArea::~PropertiesArea() = default;

int PropertiesArea::detailsHandle() const { return details.isNull() ? -1 : detailsOf; }

int PropertiesArea::cellEditorHandle() const { return editor.isNull() ? -1 : editorOf; }

void PropertiesArea::follow(int handle)
{
    if (handle < 0) {
        // Nothing is left to show, and nothing may point into a data set that is gone.
        removeDetails();
        removeCellEditor();
        area->hide();
        return;
    }
    showCurrent();
}

void PropertiesArea::showCurrent()
{
    const int handle = current.handle();
    if (handle < 0 || !registry->getVolumeByHandle(handle)) {
        follow(-1);
        return;
    }
    showDetails(handle);
    const int type = registry->getType(unsigned(handle));
    // A tilt series has no cell to edit: the editor of the data set before it goes.
    if (type == mrcH::TILT_SERIES || type == mrcH::MRCVOLUME)
        showCellEditor(type == mrcH::MRCVOLUME, handle);
}

void PropertiesArea::removeDetails()
{
    removeDocked(details, detailsDock, properties);
    details = nullptr;
    detailsDock = nullptr;
    detailsOf = -1;
}

void PropertiesArea::removeCellEditor()
{
    removeDocked(editor, editorDock, properties);
    editor = nullptr;
    editorView = nullptr;
    editorDock = nullptr;
    editorOf = -1;
}

QDockWidget* PropertiesArea::addDock(QWidget* window, Qt::DockWidgetArea where)
{
    auto* dock = new QDockWidget(window->windowTitle(), properties, Qt::WindowFlags());
    dock->setObjectName(window->windowTitle());
    dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    dock->setVisible(true);
    dock->setWidget(window);
    properties->addDockWidget(where, dock);
    // Floated, a dock keeps the size and place it had in the Properties Area, which a low dock on
    // a laptop screen leaves below the screen's edge. Not while the user drags it: it goes where
    // the mouse takes it.
    QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [dock](bool floating) {
        if (floating && QGuiApplication::mouseButtons() == Qt::NoButton)
            QTimer::singleShot(0, dock, [dock] { placeWithinScreen(dock); });
    });
    {
        // Its showing asks for the current data set's details and cell editor, which are what is
        // being built here.
        const QSignalBlocker quiet(area);
        area->setVisible(true);
    }
    window->show();
    // Once laid out at the area's width: the details as high as their lines need there, the cell
    // editor below the rest (it keeps a cell's lengths and angles in view, and scrolls).
    QTimer::singleShot(0, this, [this] { shareHeight(); });
    return dock;
}

void PropertiesArea::shareHeight()
{
    if (detailsDock && !detailsDock->isHidden() && !detailsDock->isFloating())
        properties->resizeDocks({detailsDock.data()}, {detailsDock->sizeHint().height()}, Qt::Vertical);
}

void PropertiesArea::showDetails(int handle)
{
    removeDetails();
    if (!registry->getVolumeByHandle(handle)) {
        warn("PropertiesArea::showDetails: no data set with handle " + numberToString(handle));
        return;
    }
    details = new ViewDataSetInfoWidget(properties, unsigned(handle));
    detailsOf = handle;
    detailsDock = addDock(details, Qt::TopDockWidgetArea);
}

void PropertiesArea::showHeader(int handle)
{
    showDetails(handle);
    if (details)
        details->setCurrentIndex(1);
}

void PropertiesArea::showCellEditor(bool show, int handle)
{
    removeCellEditor();
    if (!show)
        return;
    AnalysisServices* analysis = AnalysisServices::installed();
    if (!analysis) {
        KRVLogger::getInstance()->log("PropertiesArea::showCellEditor: no cell editor installed", KRV::Debug,
                                      KRV::Information);
        return;
    }
    if (!registry->getVolumeByHandle(handle)) {
        warn("PropertiesArea::showCellEditor: no data set with handle " + numberToString(handle));
        return;
    }
    AnalysisServices::CellEditor* made = analysis->createChangeCellUiInstance(properties, unsigned(handle));
    if (!made)
        return;
    editorView = made;
    editor = made->widget();
    editorOf = handle;
    made->updateSpace(0, registry->getCell(handle, 0));
    made->updateSpace(1, registry->getCell(handle, 1));
    if (hub)
        hub->takeCellsFrom(editor);
    editorDock = addDock(editor, Qt::BottomDockWidgetArea);
}

void PropertiesArea::cellStored(unsigned int handle, int cellNumber)
{
    // Cells of other data sets must not reach the editor.
    if (!editor.isNull() && editorOf == int(handle))
        editorView->updateSpace(cellNumber, registry->getCell(int(handle), cellNumber));
    if (details)
        details->updateCellTab();
}

void PropertiesArea::released(unsigned int handle)
{
    if (detailsOf == int(handle))
        removeDetails();
    if (editorOf == int(handle))
        removeCellEditor();
}

void PropertiesArea::renamed(unsigned int handle)
{
    // Only the details name the file; they are built from the registry, so built anew. A hidden
    // area builds them when it is shown again.
    if (!details.isNull() && detailsOf == int(handle) && !area->isHidden()) {
        const int tab = details->currentIndex();
        showDetails(int(handle));
        if (details)
            details->setCurrentIndex(tab);
    }
}
