#include "shell/UiInstanceHandler.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <climits>
#include <string>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/ShellView.h"
#include "shell/WindowPlacer.h"
#include "shell/VolumeInfoWidget.h"
#include "shell/WorkspaceWindow.h"
#include "tyxcore/datamodel/TyxImageListStorageSliced.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {
// A viewer sits in the workspace inside a frame that only hides when closed; the frame goes with it.
void deleteWindow(QPointer<QWidget>& window)
{
    if (window.isNull())
        return;
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (frame)
        delete frame;
    else
        delete window.data();
    window = nullptr;
}

// Shows a viewer again, with the workspace frame that hid when the user closed it; the workspace
// may have become smaller meanwhile.
void showWindow(QWidget* window)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (frame) {
        fitIntoWorkspace(frame);
        frame->show();
    }
    window->show();
}

// Shows the viewer in the workspace in a frame that hides, not deletes, when closed: the hub owns it.
QMdiSubWindow* addToWorkspace(QMdiArea* workspace, QWidget* window, QSize windowSize = QSize())
{
    QMdiSubWindow* frame = showInWorkspace(workspace, window, windowSize);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    return frame;
}

std::string handleText(unsigned int handle) { return numberToString(handle); }

// The titles of the windows the hub makes: these and the data set's name.
const QString kImageViewerTitle = QStringLiteral("2D:");
const QString kAxisWindowTitle = QStringLiteral("3D:");
const QString kDiffVectorViewerTitle = QStringLiteral("Difference Vector Space Viewer:");
}  // namespace

UiInstanceHandler::UiInstanceHandler(ShellView* mainWindow)
    : QWidget(nullptr), mainWindow(mainWindow)
{
    logger = KRVLogger::getInstance();
    logger->log(">> constructor UiInstanceHandler", KRV::Debug, KRV::ObjectControl);
    dataHandler = MRCDataHandler::getInstance();
    logger->log("<< constructor UiInstanceHandler", KRV::Debug, KRV::ObjectControl);
}

UiInstanceHandler::~UiInstanceHandler()
{
    logger->log(">> destructor UiInstanceHandler", KRV::Debug, KRV::ObjectControl);
    while (!dataSets.empty()) {
        const unsigned int handle = dataSets.begin()->first;
        releaseVolume(handle);
        // A handle the registry no longer has a place for is refused there: its windows go all the
        // same, so that the loop ends.
        closeWindowsOf(handle);
    }
    logger->log("<< destructor UiInstanceHandler", KRV::Debug, KRV::ObjectControl);
}

bool UiInstanceHandler::hasPlace(unsigned int handle, const char* operation) const
{
    if (handle < unsigned(std::max(0, dataHandler->getNumberOfPlaces())))
        return true;
    logger->log(std::string("UiInstanceHandler::") + operation + ": no data set with handle " + handleText(handle),
                KRV::Error, KRV::Information);
    return false;
}

UiInstanceHandler::DataSetWindows& UiInstanceHandler::windowsOf(unsigned int handle)
{
    return dataSets[handle];
}

const UiInstanceHandler::DataSetWindows* UiInstanceHandler::existingWindowsOf(unsigned int handle) const
{
    const auto found = dataSets.find(handle);
    return found == dataSets.end() ? nullptr : &found->second;
}

ViewerServices::AxisWindow* UiInstanceHandler::axisWindowOf(unsigned int handle) const
{
    const DataSetWindows* windows = existingWindowsOf(handle);
    return windows ? windows->axisWindow.get() : nullptr;
}

void UiInstanceHandler::AddVolume()
{
    logger->log(" UiInstanceHandler::AddVolume()", KRV::Debug, KRV::MethodControl);
}

void UiInstanceHandler::deleteImageViewer(ImageViewerPlace& place)
{
    // The viewer goes before the list it shows; the image buffers are the data set's.
    deleteWindow(place.viewer.widget);
    place.viewer.view = nullptr;
    place.images.reset();
    place.buffers.reset();
}

void UiInstanceHandler::releaseVolume(unsigned int handle)
{
    logger->log(" UiInstanceHandler: Release volume with handle " + handleText(handle) + " ...", KRV::Debug,
                KRV::MethodControl);
    if (!hasPlace(handle, "releaseVolume"))
        return;
    closeWindowsOf(handle);
    emit volumeReleased(handle);
    logger->log(" done.", KRV::Debug, KRV::MethodControl);
}

void UiInstanceHandler::closeWindowsOf(unsigned int handle)
{
    // Taken out of the hub first: a window's end may adopt or release others.
    const auto found = dataSets.find(handle);
    if (found == dataSets.end())
        return;
    DataSetWindows going = std::move(found->second);
    dataSets.erase(found);
    for (AdoptedWindow& adopted : going.adopted)
        deleteWindow(adopted.window);
    deleteWindow(going.axisWindow.widget);
    deleteWindow(going.diffVecViewer.widget);
    deleteImageViewer(going.imageViewer);
}

void UiInstanceHandler::Open3DViewer(unsigned int handle, QString name)
{
    if (!hasPlace(handle, "Open3DViewer"))
        return;
    Held<ViewerServices::AxisWindow>& place = windowsOf(handle).axisWindow;
    if (place.get()) {
        showWindow(place.widget);
        return;
    }
    ViewerServices* viewers = ViewerServices::installed();
    if (!viewers) {
        logger->log("UiInstanceHandler::Open3DViewer: no 3D viewer installed", KRV::Debug, KRV::Information);
        return;
    }
    logger->log("AxisMainWindow erzeugen ...", KRV::Debug, KRV::Information);
    ViewerServices::AxisWindow* window =
        viewers->createAxisWindow(double(dataHandler->getPixelSize(int(handle))), mainWindow->centralWorkspace(), name);
    place.view = window;
    place.widget = window ? window->widget() : nullptr;
    mainWindow->activateAndRaise();
    if (!place.get()) {
        logger->log("AxisMainWindow - Update failed 0x01", KRV::Error, KRV::Information);
        return;
    }
    TyxMRCData* data = dataHandler->getVolumeByHandle(int(handle));
    if (!data) {
        logger->log("AxisMainWindow - dataHandler->getVolumeByHandle(volumeHandle) failed.", KRV::Error,
                    KRV::Information);
        return;
    }
    window->setHandle(handle);
    window->updateView(*data);
    title(place.widget, kAxisWindowTitle, handle);
    window->handToolsTo(adopterFor(handle));
    addToWorkspace(mainWindow->centralWorkspace(), place.widget);
    double a[3], b[3], c[3];
    for (int cellNumber : {0, 1}) {
        // Cell number 2 asks the registry for cell 1, as any number but 0 does.
        if (const UnitCell* cell = dataHandler->getCell(int(handle), cellNumber == 0 ? 0 : 2)) {
            cell->getBase(a, b, c);
            window->updateCell(cellNumber, a, b, c);
        }
    }
    takeCellsFrom(place.widget);
}

void UiInstanceHandler::OpenMRCViewer(unsigned int handle, QString name)
{
    if (!hasPlace(handle, "OpenMRCViewer"))
        return;
    ImageViewerPlace& place = windowsOf(handle).imageViewer;
    if (place.viewer.get()) {
        showWindow(place.viewer.widget);
        return;
    }
    ViewerServices* viewers = ViewerServices::installed();
    if (!viewers) {
        logger->log("UiInstanceHandler::OpenMRCViewer: no 2D viewer installed", KRV::Debug, KRV::Information);
        return;
    }
    logger->log(" 2DImageViewer erzeugen ...", KRV::Debug, KRV::Information);
    ViewerServices::ImageViewer* viewer =
        viewers->createImageViewer(mainWindow->centralWorkspace(), kImageViewerTitle + name);
    place.viewer.view = viewer;
    place.viewer.widget = viewer ? viewer->widget() : nullptr;
    if (!place.viewer.get()) {
        logger->log("ERROR: OpenMRCViewer :  my2DViewer==0 ", KRV::Error, KRV::Information);
        return;
    }
    TyxMRCData* data = dataHandler->getVolumeByHandle(int(handle));
    // The viewer reads one buffer of nx * ny values per image: the storage of a tilt series.
    if (!data || data->GetDimCount() < 3 || data->GetChunkCount() != data->GetDimSize(2) ||
        std::uint64_t(data->GetChunkSize()) != std::uint64_t(data->GetDimSize(0)) * data->GetDimSize(1) ||
        data->GetDimSize(0) > INT_MAX || data->GetDimSize(1) > INT_MAX || data->GetDimSize(2) > INT_MAX) {
        logger->log("ERROR: OpenMRCViewer : the data set of handle " + handleText(handle) +
                        " is not held as one buffer per image",
                    KRV::Error, KRV::Information);
        deleteImageViewer(place);
        return;
    }
    place.buffers = std::make_unique<std::vector<short*>>();
    for (unsigned int chunk = 0; chunk < data->GetChunkCount(); ++chunk)
        place.buffers->push_back(data->GetChunkPointer(chunk));
    place.images = std::make_unique<TyxImageListStorageSliced<short>>(
        int(data->GetDimSize(0)), int(data->GetDimSize(1)), int(data->GetDimSize(2)), place.buffers.get());
    viewer->setData(place.images.get(), 0);
    title(place.viewer.widget, kImageViewerTitle, handle);
    viewer->handPlotsTo(adopterFor(handle));

    // The viewer itself gets 650 x 700 pixels where the workspace has the room; the frame adds its
    // border and title bar.
    addToWorkspace(mainWindow->centralWorkspace(), place.viewer.widget, QSize(650, 700));
    viewer->toWindowSize();
}

void UiInstanceHandler::adoptWindow(unsigned int handle, QWidget* window)
{
    if (!window || !hasPlace(handle, "adoptWindow"))
        return;
    if (!dataHandler->getVolumeByHandle(int(handle))) {
        logger->log("UiInstanceHandler::adoptWindow: the data set of handle " + handleText(handle) +
                        " is released; its window is not kept",
                    KRV::Warning, KRV::Information);
        return;
    }
    // A window adopted before keeps its title's first part and leaves its former data set.
    QString titlePrefix = window->windowTitle() + QStringLiteral(" - ");
    for (auto& [held, windows] : dataSets) {
        std::vector<AdoptedWindow>& adopted = windows.adopted;
        const auto found = std::find_if(adopted.begin(), adopted.end(),
                                        [window](const AdoptedWindow& kept) { return kept.window == window; });
        if (found != adopted.end()) {
            titlePrefix = found->titlePrefix;
            adopted.erase(found);
            break;
        }
    }
    std::vector<AdoptedWindow>& adopted = windowsOf(handle).adopted;
    // Windows that have gone by themselves are forgotten here, so that the list does not grow.
    adopted.erase(std::remove_if(adopted.begin(), adopted.end(),
                                 [](const AdoptedWindow& kept) { return kept.window.isNull(); }),
                  adopted.end());
    adopted.push_back({window, titlePrefix});
    title(window, titlePrefix, handle);
}

std::function<void(QWidget*)> UiInstanceHandler::adopterFor(unsigned int handle)
{
    return [this, handle](QWidget* window) { adoptWindow(handle, window); };
}

void UiInstanceHandler::title(QWidget* window, const QString& titlePrefix, unsigned int handle) const
{
    if (window)
        window->setWindowTitle(titlePrefix + dataHandler->getVolumeName(int(handle)));
}

void UiInstanceHandler::showDataSetName(unsigned int handle)
{
    emit dataSetRenamed(handle);
    const DataSetWindows* windows = existingWindowsOf(handle);
    if (!windows)
        return;
    title(windows->imageViewer.viewer.widget, kImageViewerTitle, handle);
    title(windows->axisWindow.widget, kAxisWindowTitle, handle);
    title(windows->diffVecViewer.widget, kDiffVectorViewerTitle, handle);
    title(windows->informationWindow, QString(), handle);
    for (const AdoptedWindow& adopted : windows->adopted)
        title(adopted.window, adopted.titlePrefix, handle);
}

void UiInstanceHandler::takeCellsFrom(QObject* sender)
{
    if (!QObject::connect(sender, SIGNAL(fireSaveCell(uint, int, UnitCell*)), this, SLOT(SetCell(uint, int, UnitCell*))))
        logger->log(std::string("UiInstanceHandler: ") + sender->metaObject()->className() +
                        " has no signal fireSaveCell(uint,int,UnitCell*); its cells reach no data set",
                    KRV::Warning, KRV::Information);
}

VolumeInfoWidget* UiInstanceHandler::getInfoWidgetReference(unsigned int handle)
{
    const DataSetWindows* windows = existingWindowsOf(handle);
    return windows ? windows->informationWindow.data() : nullptr;
}

void UiInstanceHandler::setInfoWidgetReference(VolumeInfoWidget* widget, unsigned int handle)
{
    if (!hasPlace(handle, "setInfoWidgetReference"))
        return;
    windowsOf(handle).informationWindow = widget;
    title(widget, QString(), handle);
}

void UiInstanceHandler::SetCell(unsigned int volumeHandle, int cell_number, UnitCell* s)
{
    logger->log("  UiInstanceHandler::SetCell() called : handle " + handleText(volumeHandle) + " cell " +
                    numberToString(cell_number),
                KRV::Debug, KRV::Information);
    // A window opened for a data set that has been released since may still send a cell.
    if (!s || !dataHandler->getVolumeByHandle(int(volumeHandle)) || !dataHandler->getCell(int(volumeHandle))) {
        logger->log("ERROR in UiInstanceHandler::SetCell(): no data set with handle " + handleText(volumeHandle) +
                        (s ? "" : " or no cell"),
                    KRV::Error, KRV::Information);
        return;
    }
    double a[3], b[3], c[3];
    s->getBase(a, b, c);
    if (cell_number == 0) {
        dataHandler->setCellPRIVATE_DONT_USE(int(volumeHandle), 0, s);
        dataHandler->setCellVectors(volumeHandle, a, b, c);
    } else if (cell_number == 1) {
        dataHandler->setCellPRIVATE_DONT_USE(int(volumeHandle), 1, s);
    } else {
        logger->log("ERROR in UiInstanceHandler::SetCell(): Wrong Cell Number: " + numberToString(cell_number),
                    KRV::Error, KRV::Information);
    }
    logger->log("UiInstanceHandler::SetCell():  Inform Listeners (GUI Elements)", KRV::Debug, KRV::Information);
    emit cellStored(volumeHandle, cell_number);
    if (ViewerServices::AxisWindow* window = axisWindowOf(volumeHandle))
        window->updateCell(cell_number, a, b, c);
    // The difference-vector window shows cell 0 and sends it back: a stale copy there would
    // overwrite the user's newer cell.
    if (cell_number == 0)
        updateCellInDiffVecViewer(volumeHandle);
    logger->log("UiInstanceHandler::SetCell():  END", KRV::Debug, KRV::MethodControl);
}

void UiInstanceHandler::UpdateCellin3DViewer(unsigned int volumeHandle, int cell_number, double* cellVecA,
                                             double* cellVecB, double* cellVecC)
{
    if (ViewerServices::AxisWindow* window = axisWindowOf(volumeHandle))
        window->updateCell(cell_number, cellVecA, cellVecB, cellVecC);
}

void UiInstanceHandler::updateCutOff(unsigned int volumeHandle)
{
    if (ViewerServices::AxisWindow* window = axisWindowOf(volumeHandle))
        window->updateCutOff();
}

void UiInstanceHandler::updateReflections(unsigned int volumeHandle)
{
    if (ViewerServices::AxisWindow* window = axisWindowOf(volumeHandle))
        window->updateReflections();
}

void UiInstanceHandler::updateCellInDiffVecViewer(unsigned int volumeHandle)
{
    if (const DataSetWindows* windows = existingWindowsOf(volumeHandle)) {
        if (AnalysisServices::DiffVectorViewer* viewer = windows->diffVecViewer.get())
            viewer->updateCellFromOutside();
    }
}

void UiInstanceHandler::deleteDiffVecSpaceView(unsigned int handle)
{
    const auto found = dataSets.find(handle);
    if (found == dataSets.end())
        return;
    deleteWindow(found->second.diffVecViewer.widget);
    found->second.diffVecViewer.view = nullptr;
}

void UiInstanceHandler::setDiffVecSpaceView(unsigned int handle, AnalysisServices::DiffVectorViewer* diffViewer)
{
    if (!diffViewer || !hasPlace(handle, "setDiffVecSpaceView"))
        return;
    Held<AnalysisServices::DiffVectorViewer>& place = windowsOf(handle).diffVecViewer;
    if (place.widget == diffViewer->widget()) {
        showWindow(place.widget);
        return;
    }
    deleteWindow(place.widget);
    place.widget = diffViewer->widget();
    place.view = diffViewer;
    title(place.widget, kDiffVectorViewerTitle, handle);
    // A window of the main window, as the data set's 2D and 3D windows are: a top-level window of
    // its own fell behind the main window at the first click there, and the "&Workspace" menu did
    // not list it. It keeps the size it chose for its menu bar and info lines.
    addToWorkspace(mainWindow->centralWorkspace(), place.widget, place.widget->size());
}
