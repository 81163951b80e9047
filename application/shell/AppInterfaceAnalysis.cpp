// The facade's analyses: reflection search, cell determination, tilt-axis searches and the 2D peak tool.
#include <QFileInfo>
#include <QWidget>

#include <memory>
#include <string>

#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/KRVTiltAxisRefinement.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/FindReflexes.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "shell/AnalysisServices.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/MRCFileSaver.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "shell/ShowOnTop.h"

namespace {

// Runs the analyses of one loaded data set, named by its handle, and logs and returns early when
// the data set or the installed AnalysisServices is missing. The reflection search stores its list
// in the data handler. The cell determination starts that search itself when the reflection
// options have changed, stores the cell through the window hub and then shows the clusters and
// noise points in a difference-vector viewer. The tilt-axis searches share one frame that is given
// the actual search as a function, and they return an angle without storing it here. The peak tool
// opens as a window of its own.
std::string noDataSet(const char* operation, int handle)
{
    return std::string("ERROR: AppInterface::") + operation + ": no data set with handle " + numberToString(handle);
}

}  // namespace

// The implicit conversion to the base class gives openInfoWindow the facade through its saving
// interface alone.
MRCFileSaver* AppInterface::saver()
{
    return this;
}

// Replaces the stored reflection list only when a search is due and finds at least one reflection.
// An empty result touches neither the stored list nor the two flags here. The search is due when
// the list was loaded from a file or the options changed: with loaded = true and changed = false
// it runs and leaves both false, so the next call returns at once.
void AppInterface::SearchReflexes(int handle, bool updateViewer)
{
    TyxMRCData* data = dataHandler->getVolumeByHandle(handle);
    Parameter* parameter = dataHandler->getParameter(unsigned(handle));
    if (!data || !parameter) {
        logger->log(noDataSet("SearchReflexes", handle), KRV::Error, KRV::Information);
        return;
    }
    // Unchanged options and reflections of the program's own search: the stored list is current.
    if (!parameter->reflectionLoaded() && !parameter->getReflexOptionsChanged())
        return;

    logger->log("", KRV::Normal, KRV::Information);
    logger->log("Search of reflections started...", KRV::Normal, KRV::Information);
    showProgress(QStringLiteral("Search of reflections..."));

    double seconds = 0.0;
    std::unique_ptr<ReflexVector> found;
    {
        // The inner scope ends the search object, with its link to this observer, before the
        // result is stored. Only the list and the time leave the scope.
        FindReflexes search;
        search.registerObserver(this);
        found.reset(search.findAllReflexes(data, parameter, false, &seconds));
    }
    // A null result and an empty list both count as 0 and take the failure branch. The number has
    // to be read before release() below, after which found is null.
    const std::size_t count = found ? found->size() : 0;
    if (count > 0) {
        parameter->setLoadedReflections(false);
        dataHandler->setReflections(unsigned(handle), found.release());
        // The reflections are current; what is computed from them is not.
        parameter->setReflexOptionsChanged(false);
        if (updateViewer && uiHandler)
            uiHandler->updateReflections(unsigned(handle));
    } else {
        logger->log("...failed.", KRV::Normal, KRV::Information);
        logger->log("No reflections found.", KRV::Error, KRV::Information);
    }
    // Written after success and failure alike; a failed search reports 0 reflections and the time
    // it took.
    logger->log("  Number of reflections found: " + numberToString<unsigned int>(unsigned(count)) +
                    "\n...finished in " + numberToString<double>(seconds) + " seconds.",
                KRV::Normal, KRV::Information);
}

// Determines a new cell only when the cell options changed, but draws the plots and builds the
// viewer on every call that gets a driver and has a cell. A call with unchanged options therefore
// just shows the stored result again.
void AppInterface::DetermineCell(int handle)
{
    AnalysisServices* services = AnalysisServices::installed();
    if (!services) {
        logger->log("ERROR: AppInterface::DetermineCell: the cell determination is not installed", KRV::Error,
                    KRV::Information);
        return;
    }
    Parameter* parameter = dataHandler->getParameter(unsigned(handle));
    if (!dataHandler->getVolumeByHandle(handle) || !parameter) {
        logger->log(noDataSet("DetermineCell", handle), KRV::Error, KRV::Information);
        return;
    }
    std::unique_ptr<AnalysisServices::CellDeterminationDriver> driver(services->createCalculateCell());
    if (!driver) {
        logger->log("ERROR: AppInterface::DetermineCell: no cell determination driver", KRV::Error,
                    KRV::Information);
        return;
    }
    driver->registerObserver(this);

    std::unique_ptr<UnitCell> found;
    if (parameter->getCellOptionsChanged()) {
        // Reflections loaded from a file are never replaced here.
        if (!parameter->reflectionLoaded() && parameter->getReflexOptionsChanged())
            SearchReflexes(handle, true);
        logger->log("\nCell determination started...", KRV::Normal, KRV::Information);
        showProgress(QStringLiteral("Cell determination..."));
        // The earlier viewer points into the clusters and noise points that the determination replaces.
        if (uiHandler)
            uiHandler->deleteDiffVecSpaceView(unsigned(handle));
        double seconds = 0.0;
        found.reset(driver->determineCell(uiHandler, handle, &seconds));
        // found keeps the ownership and deletes the cell when this function returns, so SetCell
        // must not hold on to the pointer.
        if (found && uiHandler)
            uiHandler->SetCell(unsigned(handle), 0, found.get());
        logger->log("...finished in " + numberToString<double>(seconds) + " seconds.", KRV::Normal,
                    KRV::Information);
    }
    // The new cell comes first; the stored one is used when no determination was due or it found
    // nothing.
    const UnitCell* shown = found ? found.get() : dataHandler->getCell(handle);

    // The difference vectors and clusters are fetched only now because the determination above may
    // have replaced them. Pointers taken before it would refer to the old ones.
    driver->createParameterPlots(dataHandler->getDiffVectors(unsigned(handle)),
                                 dataHandler->getClusters(unsigned(handle)), parameter);
    driver.reset();
    if (!shown)
        return;

    // The viewer lives in difference-vector space; a stored cell keeps the type it was sent with.
    UnitCell viewerCell(*shown);
    // Changes the local copy in place, so the stored cell is not converted along with it.
    CellFrame::exchangeKeepingFit(viewerCell);
    // viewerCell ends with this function while the viewer lives on, so the viewer has to take what
    // it needs from the cell during creation.
    AnalysisServices::DiffVectorViewer* viewer = services->createDiffVectorViewerWidget(
        uiHandler, handle, dataHandler->getClusters(unsigned(handle)), &viewerCell,
        dataHandler->getNoisePoints(unsigned(handle)), nullptr);
    if (!viewer)
        return;
    if (!uiHandler) {
        // Without a window hub nobody takes the viewer over, so its widget is destroyed here.
        delete viewer->widget();
        return;
    }
    // Hands the viewer to the hub under this handle, where the next determination removes it
    // through deleteDiffVecSpaceView before it replaces the clusters.
    uiHandler->setDiffVecSpaceView(unsigned(handle), viewer);
}

// Common frame of the tilt-axis searches: it finds the data, shows the progress, makes the result
// folder, calls the given search and hides the progress again. kSearchFailed comes back when the
// handle has no data set, so callers must compare with it before they use the angle.
float AppInterface::searchTiltAxis(int handle, const QFileInfo& file, const char* label, const QString& folderSuffix,
                                   const std::function<float(KRVTiltAxisRefinement&, TyxMRCData*, const std::string&,
                                                             const std::string&)>& search)
{
    TyxMRCData* data = dataHandler->getVolumeByHandle(handle);
    if (!data) {
        logger->log(noDataSet("searchTiltAxis", handle), KRV::Error, KRV::Information);
        return KRVTiltAxisRefinement::kSearchFailed;
    }
    showProgress(QString::fromLatin1(label));
    float angle = KRVTiltAxisRefinement::kSearchFailed;
    {
        KRVTiltAxisRefinement refinement;
        refinement.registerObserver(this);
        // getNewResultFolder takes a pointer to a modifiable QFileInfo, but file is const, hence
        // the copy. The name passed to the search is read from the same copy.
        QFileInfo source(file);
        const std::string folder = getNewResultFolder(&source, folderSuffix);
        angle = search(refinement, data, source.fileName().toStdString(), folder);
    }
    if (mainWindow)
        mainWindow->hideProgressDialog();
    return angle;
}

// Both variants pass the accuracy on unchanged. They differ in the refinement method and in the
// folder suffix, which marks the 2D results.
float AppInterface::SearchTiltAxisAutomated(int handle, const QFileInfo& file, double accuracy, bool in2D)
{
    // The label names the 3D search for the 2D one as well.
    const char* label = "search tilt axis in 3D automatically ...";
    if (in2D) {
        return searchTiltAxis(handle, file, label, QStringLiteral("tilt_angle_search_in2D"),
                              [accuracy](KRVTiltAxisRefinement& refinement, TyxMRCData* data,
                                         const std::string& name, const std::string& folder) {
                                  return refinement.searchTiltAxis2dBruteForce(data, name, folder, accuracy);
                              });
    }
    return searchTiltAxis(handle, file, label, QStringLiteral("tilt_angle_search"),
                          [accuracy](KRVTiltAxisRefinement& refinement, TyxMRCData* data, const std::string& name,
                                     const std::string& folder) {
                              return refinement.searchTiltAxisAutomated3D(data, name, folder, accuracy);
                          });
}

// Scans with the caller's start, end and step, handed on as given. The results go to folders with
// the same suffix as those of the automatic 3D search.
float AppInterface::SearchTiltAxisManual(int handle, const QFileInfo& file, double startAngle, double endAngle,
                                         double stepSize)
{
    return searchTiltAxis(handle, file, "search tilt axis in 3D ...", QStringLiteral("tilt_angle_search"),
                          [=](KRVTiltAxisRefinement& refinement, TyxMRCData* data, const std::string& name,
                              const std::string& folder) {
                              return refinement.searchTiltAxisManual3D(data, name, folder, startAngle, endAngle,
                                                                       stepSize);
                          });
}

void AppInterface::OpenPeakSearchTool(int handle)
{
    AnalysisServices* services = AnalysisServices::installed();
    if (!services) {
        logger->log("ERROR: AppInterface::OpenPeakSearchTool: the 2D peak search is not installed", KRV::Error,
                    KRV::Information);
        return;
    }
    QWidget* tool = services->createFindReflex2dGUI(handle, dataHandler, logger, uiHandler);
    // The factory may return no window; the call then ends without a log line of its own.
    if (!tool)
        return;
    // A window without parent: it goes when the user closes it, or with its data set.
    tool->setAttribute(Qt::WA_DeleteOnClose);
    if (uiHandler)
        uiHandler->adoptWindow(unsigned(handle), tool);
    // Beside the main window, clear of its menus and of a second tool (of this or another data
    // set), wide enough for the title that names its data set.
    showBeside(tool, shownMainWindow());
}
