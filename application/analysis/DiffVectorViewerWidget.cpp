/*
 * Joins a menu bar, two info lines and the 3D view of the difference vectors in one window and
 * turns menu choices into calls on that view. The selection, the centres and the current cell live
 * in the viewer; this class reads them from there for files, dialogs and other windows. An edit
 * that the viewer refuses comes back as false and becomes a message box. Cells leave the viewer as
 * copies and are exchanged into the data set's frame before they are saved, ranked or sent, while
 * takeCell expects the viewer's own frame. The data set itself is looked up by its handle when
 * needed, so the window can outlive it.
 */
#include "analysis/DiffVectorViewerWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "analysis/ConventionalCellWidget.h"
#include "analysis/ConventionalCellWindow.h"
#include "analysis/DiffVectorClusterFile.h"
#include "analysis/FFTLatticeDirections.h"
#include "analysis/GridViewerWidget.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/ConventionalSettings.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/NiggliReduction.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/PeakFileImportExport.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "shell/UiInstanceHandler.h"
#include "viewers/DrawnWhenShown.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/TyxAtomicFile.h"
#include "shell/ShowOnTop.h"
#include "shell/WindowPlacer.h"

namespace {

void logWidget(const std::string& text, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    KRVLogger::getInstance()->log(text, type, debugType);
}

// Reads exactly three components from v. The name is put in front without a gap, so callers pass
// it with its own trailing space, as in "a ".
std::string vectorText(const char* name, const double* v)
{
    return std::string(name) + numberToString<double>(v[0]) + "  " + numberToString<double>(v[1]) + "  " +
           numberToString<double>(v[2]);
}

}  // namespace

// The order of the steps matters: the menus take the actions, the info bar lays out the menu bar,
// and the viewer needs the frame. This widget is the frame's parent and thereby the viewer's host,
// so the info lines and the unit actions must exist before the viewer is built.
DiffVectorViewerWidget::DiffVectorViewerWidget(UiInstanceHandler* hubIn, int handleIn,
                                               std::vector<Cluster<Point<double>>*>* clusterList, UnitCell* cell,
                                               std::vector<ClusterPoint<double>*>* noise, QWidget* parent)
    : QWidget(parent), handle(handleIn), hub(hubIn)
{
    logWidget(">> constructor DiffVectorViewerWidget", KRV::Debug, KRV::ObjectControl);
    // Running out of memory is logged and then passed on, so a caller never receives a half-built
    // window.
    try {
        createActions();
        createMenus();
        createInfoBar();
    } catch (const std::bad_alloc&) {
        logWidget("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    m_viewer = new ::DiffVectorViewer(clusterList, noise, cell, frame, nullptr, true, SoQtFullViewer::BUILD_POPUP,
                                      SoQtViewer::BROWSER);
    hostDrawnView(frame, m_viewer);
    setLayout(layout);
    // The same two lists that the viewer borrows. This class never deletes them, and saveCluster
    // reads them again later, so they must stay alive as long as the window does.
    clusters = clusterList;
    noisePoints = noise;
    setMinimumSize(900, 600);
    // The menu bar and the two fixed 380-pixel info lines are wider than the minimum: open wide
    // enough to show them whole, or the selection line's end (the angle) lies outside the window.
    resize(qMax(900, layout->sizeHint().width()), 600);
    // The viewer's title names the window too: embedded, the component's own title shows nowhere.
    // The window hub that shows it adds the data set's name.
    setWindowTitle(tr("Difference Vector Space Viewer"));
    logWidget("<< constructor DiffVectorViewerWidget", KRV::Debug, KRV::ObjectControl);
}

// Runs while the child widgets still exist, since Qt deletes children only in the base destructor.
// The viewer therefore goes before its frame and before the info lines it writes to.
DiffVectorViewerWidget::~DiffVectorViewerWidget()
{
    logWidget(">> destructor DiffVectorViewerWidget", KRV::Debug, KRV::ObjectControl);
    delete m_viewer;
    m_viewer = nullptr;
    delete conventionalCells.data();
    delete latticeGrid.data();
    logWidget("<< destructor DiffVectorViewerWidget", KRV::Debug, KRV::ObjectControl);
}

// The action belongs to this window, which deletes it. The check mark is set before the caller
// connects anything, and setChecked does not emit triggered in any case, so creating an action
// runs no slot.
QAction* DiffVectorViewerWidget::newAction(const char* text, bool checkable, bool checked)
{
    auto* action = new QAction(tr(text), this);
    action->setCheckable(checkable);
    if (checkable)
        action->setChecked(checked);
    return action;
}

void DiffVectorViewerWidget::createActions()
{
    // The six view actions start checked, and a later click passes the new state on to the
    // matching show method as its bool.
    clusterPointsAct = newAction("cluster points", true, true);
    connect(clusterPointsAct, &QAction::triggered, this, &DiffVectorViewerWidget::showClusterPoints);
    noisePointsAct = newAction("noise points", true, true);
    connect(noisePointsAct, &QAction::triggered, this, &DiffVectorViewerWidget::showNoisePoints);
    clusterAct = newAction("cluster", true, true);
    connect(clusterAct, &QAction::triggered, this, &DiffVectorViewerWidget::showCluster);
    additionalClusterAct = newAction("additional cluster", true, true);
    connect(additionalClusterAct, &QAction::triggered, this, &DiffVectorViewerWidget::showAdditionalCluster);
    cellAct = newAction("cell", true, true);
    connect(cellAct, &QAction::triggered, this, &DiffVectorViewerWidget::showCell);
    fittedLinesAct = newAction("fitted lines", true, true);
    connect(fittedLinesAct, &QAction::triggered, this, &DiffVectorViewerWidget::showFittedLines);

    // For actions without a state: the slot takes no argument, so the bool that triggered carries
    // is dropped. A slot that takes a bool does not fit this pointer type and has to be connected
    // by hand, as the background action is.
    auto plain = [this](const char* text, void (DiffVectorViewerWidget::*slot)()) {
        QAction* action = newAction(text, false, false);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    toggleModeAct = plain("toggle mode", &DiffVectorViewerWidget::toggleMode);
    toggleBackgroundAct = newAction("toggle background color", false, false);
    connect(toggleBackgroundAct, &QAction::triggered, this, &DiffVectorViewerWidget::toggleBackgroundColor);
    setToCenterAct = plain("set to center", &DiffVectorViewerWidget::setToCenter);
    centerToOriginAct = plain("center to origin", &DiffVectorViewerWidget::setCenterToOrigin);
    halveAct = plain("halve", &DiffVectorViewerWidget::halveCluster);
    doubleAct = plain("double", &DiffVectorViewerWidget::doubleCluster);
    thirdsAct = plain("thirds", &DiffVectorViewerWidget::thirdsCluster);
    addFamilyAct = plain("add family", &DiffVectorViewerWidget::addFamilieOfClusters);
    undoAllAct = plain("undo all", &DiffVectorViewerWidget::deleteAllAdditionalClusters);
    invertAct = plain("invert", &DiffVectorViewerWidget::invertCluster);
    fitLineAct = plain("fit line of cluster", &DiffVectorViewerWidget::fitLine);
    conventionalSettingAct = plain("conventional setting", &DiffVectorViewerWidget::showConventionalSetting);
    latticeGridAct = plain("lattice grid", &DiffVectorViewerWidget::showLatticeGrid);
    fftDirectionsAct = plain("FFT lattice directions", &DiffVectorViewerWidget::findLatticeDirectionsByFFT);
    refineClusterAct = plain("refine cluster", &DiffVectorViewerWidget::refineCluster);
    findCellAct = plain("find cell", &DiffVectorViewerWidget::findCell);
    findProblematicDirectionAct =
        plain("find problematic direction", &DiffVectorViewerWidget::findProblematicDirection);
    setCellAct = plain("set cell", &DiffVectorViewerWidget::setCell);
    // Pixel and angstrom start as opposites, and the two unit slots keep them so. pixelUnits reads
    // only the pixel action, so both must change together.
    pixelAct = newAction("pixel", true, true);
    connect(pixelAct, &QAction::triggered, this, &DiffVectorViewerWidget::unitPixelTriggered);
    angstromAct = newAction("angstrom", true, false);
    connect(angstromAct, &QAction::triggered, this, &DiffVectorViewerWidget::unitAngstromTriggered);
    loadCellAct = plain("load cell", &DiffVectorViewerWidget::loadCell);
    saveCellAct = plain("save cell", &DiffVectorViewerWidget::saveCell);
    sendCellAct = plain("send cell to 3DViewer", &DiffVectorViewerWidget::sendCell);
    saveClusterAct = plain("save cluster", &DiffVectorViewerWidget::saveCluster2);
    saveClusterFileAct = plain("save cluster file", &DiffVectorViewerWidget::saveCluster);
}

// Must run after createActions, because it hands the action pointers straight to the menus, and
// before createInfoBar, which places the menu bar in the layout.
void DiffVectorViewerWidget::createMenus()
{
    menuBar = new QMenuBar(this);
    fileMenu = menuBar->addMenu(tr("&File"));
    fileMenu->addAction(loadCellAct);
    fileMenu->addAction(saveCellAct);
    fileMenu->addAction(sendCellAct);
    fileMenu->addSeparator();
    fileMenu->addAction(saveClusterAct);
    fileMenu->addAction(saveClusterFileAct);

    viewMenu = menuBar->addMenu(tr("&View"));
    // The checkable actions come first, apart from the two below the separator, which flip a state
    // without showing it.
    for (QAction* a : {clusterPointsAct, noisePointsAct, clusterAct, additionalClusterAct, cellAct, fittedLinesAct})
        viewMenu->addAction(a);
    viewMenu->addSeparator();
    viewMenu->addAction(toggleBackgroundAct);
    viewMenu->addAction(toggleModeAct);

    toolsMenu = menuBar->addMenu(tr("&Tools"));
    centringMenu = toolsMenu->addMenu(tr("centring"));
    centringMenu->addAction(setToCenterAct);
    centringMenu->addAction(centerToOriginAct);
    addClustersMenu = toolsMenu->addMenu(tr("add clusters"));
    for (QAction* a : {thirdsAct, halveAct, doubleAct, invertAct, addFamilyAct})
        addClustersMenu->addAction(a);
    addClustersMenu->addSeparator();
    addClustersMenu->addAction(undoAllAct);
    analysisMenu = toolsMenu->addMenu(tr("analysis"));
    analysisMenu->addAction(fitLineAct);
    analysisMenu->addAction(findProblematicDirectionAct);
    analysisMenu->addAction(conventionalSettingAct);
    analysisMenu->addAction(latticeGridAct);
    analysisMenu->addAction(fftDirectionsAct);
    toolsMenu->addAction(setCellAct);
    toolsMenu->addAction(findCellAct);

    unitsMenu = menuBar->addMenu(tr("&Units"));
    unitsMenu->addAction(pixelAct);
    unitsMenu->addAction(angstromAct);
}

void DiffVectorViewerWidget::createInfoBar()
{
    // Created without a parent; the constructor's setLayout hands it to the window at the end.
    layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Row 1 holds the frame with the 3D view. It takes the spare height, so the bar above stays as
    // low as its contents.
    layout->setRowStretch(1, 100);
    cellInfo = new QLineEdit(this);
    selectionInfo = new QLineEdit(this);
    for (QLineEdit* line : {cellInfo, selectionInfo}) {
        // Disabled because the lines only display text: the viewer fetches them through its host
        // interface and writes its results there.
        line->setEnabled(false);
        line->setFixedWidth(380);
    }
    frame = new QFrame(this);
    layout->addWidget(menuBar, 0, 0);
    layout->addWidget(cellInfo, 0, 1);
    layout->addWidget(selectionInfo, 0, 2);
    // The frame spans four columns, one more than the bar above fills, so the view can reach
    // beyond the end of the selection line.
    layout->addWidget(frame, 1, 0, 1, 4);
}

// Pixel is also the answer as long as there is no pixel action, so the viewer can ask at any time
// without a test of its own.
bool DiffVectorViewerWidget::pixelUnits() const { return !pixelAct || pixelAct->isChecked(); }

// Takes the untranslated text and translates it here. The box is modal: the calling slot goes on
// only after the user has closed it.
void DiffVectorViewerWidget::warn(const char* text)
{
    prompt::warning(this, tr("ERROR"), tr(text), QMessageBox::Ok);
}

void DiffVectorViewerWidget::showNoisePoints(bool on)
{
    on ? m_viewer->showNoisePoints() : m_viewer->hideNoisePoints();
}

void DiffVectorViewerWidget::showClusterPoints(bool on)
{
    on ? m_viewer->showClusterPoints() : m_viewer->hideClusterPoints();
}

void DiffVectorViewerWidget::showCluster(bool on)
{
    on ? m_viewer->showClusterCentres() : m_viewer->hideClusterCentres();
}

void DiffVectorViewerWidget::showAdditionalCluster(bool on)
{
    on ? m_viewer->showAdditionalClusters() : m_viewer->hideAdditionalClusters();
}

void DiffVectorViewerWidget::showCell(bool on) { on ? m_viewer->showCellAxes() : m_viewer->hideCellAxes(); }

void DiffVectorViewerWidget::showFittedLines(bool on)
{
    on ? m_viewer->showFittedLines() : m_viewer->hideFittedLines();
}

// While viewing is on, the mouse moves the camera. With it off, events reach the scene graph,
// where the selection node picks centres, so the edits that need a selection depend on this
// switch.
void DiffVectorViewerWidget::toggleMode() { m_viewer->setViewing(!m_viewer->isViewing()); }

void DiffVectorViewerWidget::setToCenter()
{
    if (!m_viewer->setToCenter())
        warn("Please select one Cluster.");
}

void DiffVectorViewerWidget::setCenterToOrigin() { m_viewer->setCenterToOrigin(); }

// As with the other edits, false means that the selection did not fit and the viewer changed
// nothing, so the warning needs no undo.
void DiffVectorViewerWidget::halveCluster()
{
    if (!m_viewer->halveCluster())
        warn("Please select one or two Cluster.");
}

void DiffVectorViewerWidget::doubleCluster()
{
    if (!m_viewer->doubleCluster())
        warn("Error during double.");
}

void DiffVectorViewerWidget::thirdsCluster()
{
    if (!m_viewer->thirdsCluster())
        warn("Please slect one or two Cluster.");
}

void DiffVectorViewerWidget::addFamilieOfClusters()
{
    if (!m_viewer->addFamilieOfClusters())
        warn("Please select one Cluster.");
}

void DiffVectorViewerWidget::invertCluster()
{
    if (!m_viewer->invertCluster())
        warn("Error during invert.");
}

void DiffVectorViewerWidget::deleteCluster() { warn("Not implemented yet."); }

void DiffVectorViewerWidget::deleteAllAdditionalClusters() { m_viewer->deleteAllAdditionalClusters(); }

void DiffVectorViewerWidget::deleteFamilieOfClusters() { warn("Not implemented yet."); }

// Looked up on each call, so every dialog starts from the data set's file name as the registry has
// it at that moment.
QString DiffVectorViewerWidget::startFolder() const
{
    return dialogStartFolderFor(MRCDataHandler::getInstance()->getFileName(handle));
}

void DiffVectorViewerWidget::loadCell()
{
    const QString name =
        prompt::getOpenFileName(this, tr("Open CELL file"), startFolder(), tr("cell file (*.cell)"));
    // An empty name means that the dialog was cancelled. It ends the slot before the file or the
    // viewer's cell is touched.
    if (name.isEmpty()) {
        logWidget("open cell file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    logWidget("Load Cell file", KRV::Debug, KRV::Information);
    const double pixelSize = MRCDataHandler::getInstance()->getPixelSize(handle);
    double a[3], b[3], c[3];
    // The three vectors are uninitialised until the loader fills them, so nothing below may use
    // them when it returns false.
    if (!CellFileImportExport::loadCellFile(name.toLocal8Bit().toStdString(), a, b, c, pixelSize)) {
        logWidget("ERROR: DiffVectorViewerWidget::loadCell failed!!!", KRV::Warning, KRV::Information);
        prompt::critical(this, tr("load cell parameters from file"), tr("DiffVectorViewerWidget::loadCell failed!!!\n"),
                         QMessageBox::Ok);
        return;
    }
    // Brings the vectors into the viewer's frame; saveCell makes the opposite exchange before it
    // writes. Exchanging x and y in all three vectors flips the sign of their determinant:
    // (1,0,0), (0,1,0), (0,0,1) has 1, while (0,1,0), (1,0,0), (0,0,1) has -1. The value logged
    // below is that of the exchanged vectors.
    CellFrame::exchangeXY(a, b, c);
    logWidget(vectorText("a ", a) + "\n" + vectorText("b ", b) + "\n" + vectorText("c ", c) + "\n" +
            "Determinat: " + numberToString<double>(BasicMath::Determinant(a, b, c)),
        KRV::Normal, KRV::Information);
    // This cell ends with the method, so takeCell may read it but must not keep its address.
    UnitCell cell(a, b, c, pixelSize, false, true, LATTICE::aP);
    m_viewer->takeCell(&cell);
}

void DiffVectorViewerWidget::saveCell()
{
    // A copy owned here, so the exchange below changes only what is written and the cell on screen
    // stays as it is.
    std::unique_ptr<UnitCell> cell(m_viewer->getCurrentCell());
    const QString filter = tr("cell file (*.cell)");
    const QString name = prompt::getSuffixedSaveFileName(this, tr("Save main CELL file"), startFolder(), filter);
    if (name.isEmpty())
        return;
    // Done only after the dialog has returned a name, and before writing, as the file holds the
    // cell in the data set's frame.
    CellFrame::exchangeKeepingFit(*cell);
    if (!CellFileImportExport::writeCellFile_version_2(name.toLocal8Bit().toStdString(),
                                                       cell.get()))
        prompt::critical(nullptr, tr("ERROR"), tr("Save cell parameters failed."), QMessageBox::Ok);
}

void DiffVectorViewerWidget::loadCluster() { warn("Not working yet."); }

void DiffVectorViewerWidget::saveCluster()
{
    const QString filter = tr("cluster file (*.cluster)");
    // The data set's name in the folder the dialogs start in (the home folder when the data set's
    // own is gone); a name typed without a suffix is given the filter's.
    const QString ownName = proposedFileNameFor(MRCDataHandler::getInstance()->getFileName(handle),
                                                QStringLiteral(".cluster"), QStringLiteral("clusterFile.cluster"));
    const QString proposal = QDir(startFolder()).filePath(QFileInfo(ownName).fileName());
    const QString name = prompt::getSuffixedSaveFileName(this, tr("Save main CLUSTER file"), proposal, filter);
    if (name.isEmpty())
        return;
    // A save that fails (a full disk) leaves the previous file as it was.
    TyxAtomicFile file(name.toLocal8Bit().toStdString());
    // The order carries the guarantee: && stops at the first failure, so nothing is written to a
    // file that did not open, and commit runs only after a complete write.
    const bool written = file.isOpen() &&
                         DiffVectorClusterFile::write(file.stream(), noisePoints, clusters, m_viewer->centres()) &&
                         file.commit();
    // A file that could not be written is reported, never announced as saved.
    if (!written) {
        // Drops the unfinished output, so that no partial cluster file takes the chosen name.
        file.discard();
        logWidget("Save cluster failed: " + name.toLocal8Bit().toStdString() + ": " + file.failureReason(), KRV::Error,
                  KRV::Information);
        return;
    }
    std::cout << "Save cluster finished!" << std::endl;
}

void DiffVectorViewerWidget::saveCluster2()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const TyxMRCData* data = registry->getVolumeByHandle(handle);
    // The data set may have been unloaded while this window stayed open. Its header is read just
    // below, so the test has to come first.
    if (!data) {
        logWidget("Save clusters failed.", KRV::Error, KRV::Information);
        return;
    }
    const int n[3] = {int(data->header.nx), int(data->header.ny), int(data->header.nz)};
    // Half of each dimension in whole numbers, an odd size rounding down: 512 x 512 x 101 gives
    // 256, 256, 50. The centres are handed over together with this shift to become reflections.
    const int shift[3] = {n[0] / 2, n[1] / 2, n[2] / 2};
    // Built before the dialog opens and owned here, so a cancelled save releases the reflections
    // as well.
    std::unique_ptr<ReflexVector> reflections(DiffVectorClusterFile::centresAsReflexes(m_viewer->centres(), shift));
    QString defaultName = QString::fromLocal8Bit(
        DiffVectorClusterFile::defaultPeakFileName(registry->getFileName(handle).toLocal8Bit().toStdString()).c_str());
    // A bare name would land in the working directory, which is emptied at exit.
    if (QFileInfo(defaultName).isRelative())
        defaultName = QDir(QDir::homePath()).filePath(defaultName);
    const QString filter = tr("Peak file (*.peaks)");
    const QString name = prompt::getSuffixedSaveFileName(this, tr("Save cluster file"), defaultName, filter);
    if (name.isEmpty())
        return;
    logWidget("Save clusters...", KRV::Normal, KRV::Information);
    if (PeakFileImportExport::writePeakFile_version_2(name.toLocal8Bit().toStdString(), reflections.get(), 2, n[0],
                                                      n[1], n[2], 0.0, 0.0, registry->getPixelSize(handle), 0.0, 0.0,
                                                      false))
        logWidget("...finished.", KRV::Normal, KRV::Information);
    else
        logWidget("Save clusters failed.", KRV::Error, KRV::Information);
}

void DiffVectorViewerWidget::showHistogram() { warn("Not implemented yet."); }

// The selection decides the scope: with nothing selected every cluster is fitted, otherwise only
// the selection is.
void DiffVectorViewerWidget::fitLine()
{
    if (m_viewer->selectedIds().empty())
        m_viewer->fitAllLine();
    else
        m_viewer->fitLine();
}

void DiffVectorViewerWidget::refineCluster() { warn("Not implemented yet."); }

void DiffVectorViewerWidget::findCell() { m_viewer->findCell(); }

void DiffVectorViewerWidget::sendCell()
{
    std::unique_ptr<UnitCell> cell(m_viewer->getCurrentCell());
    // Has to come before the test for a right-handed cell, because the exchange can reverse the
    // answer and it is the form in the data set's frame that counts.
    CellFrame::exchangeKeepingFit(*cell);
    // Only a warning: a left-handed cell is sent all the same.
    if (!cell->isRightHanded())
        logWidget("The chosen cell is not right-handed.", KRV::Warning, KRV::Information);
    // Without a hub there is no receiver and the call does nothing more. The cell remains owned
    // here and is deleted on return, so the hub gets it only for the length of the call.
    if (hub)
        hub->SetCell(unsigned(handle), 0, cell.get());
}

void DiffVectorViewerWidget::findProblematicDirection() { m_viewer->findProblematicDirection(); }

// Returns plain pointers that the caller must delete, in the viewer's frame.
// showConventionalSetting frees them through its release step, showLatticeGrid by moving them into
// unique_ptrs at once.
std::vector<UnitCell*> DiffVectorViewerWidget::acceptedConventionalSettings()
{
    std::unique_ptr<UnitCell> cell(m_viewer->getCurrentCell());
    // The ranking makes its cells right-handed as a cell held in the data set's frame is judged: it
    // works on the cell taken there, and its cells come back into the viewer's frame.
    CellFrame::exchangeKeepingFit(*cell);
    std::vector<UnitCell*> accepted;
    // Each setting is exchanged back while its unique_ptr still owns it, and is given up only on
    // entering the result.
    for (std::unique_ptr<UnitCell>& setting : conventionalSettings(*cell)) {
        CellFrame::exchangeKeepingFit(*setting);
        accepted.push_back(setting.release());
    }
    return accepted;
}

void DiffVectorViewerWidget::showConventionalSetting()
{
    std::vector<UnitCell*> accepted = acceptedConventionalSettings();
    // Deletes the cells and empties the list, so no dangling pointer stays behind and a second
    // call would find nothing to delete. Both the normal path and the catch block go through it.
    auto release = [&accepted] {
        for (UnitCell* c : accepted)
            delete c;
        accepted.clear();
    };
    try {
        // A dialog of this window, which the window manager keeps above the window this one lies
        // in (the main window, whose workspace holds it): a click into the viewer must not cover it.
        // It opens beside this viewer, so that the lists of two viewers never open at one spot.
        QWidget* window = ConventionalCellWindow::open(&accepted, hub, unsigned(handle), this);
        if (window) {
            // The old list goes only once its replacement exists. When opening fails, the previous
            // window therefore stays as it was.
            delete conventionalCells.data();
            conventionalCells = window;
            adoptWindow(window);
            // Viewers of several data sets may lie at one spot of the workspace (a small one holds
            // each at its top left): the placer keeps their lists off each other.
            showBeside(window, this);
        } else
            logWidget("The list of conventional cells cannot be opened.", KRV::Warning, KRV::Information);
        // The cells are read here for the log, so the release must stay below this loop.
        for (UnitCell* c : accepted)
            logWidget(c->getCellInformationAsString(), KRV::Debug, KRV::Information);
        release();
    } catch (...) {
        // The cells are held by plain pointers, which an exception would otherwise leave
        // undeleted. It is then passed on unchanged.
        release();
        throw;
    }
}

void DiffVectorViewerWidget::showLatticeGrid()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const TyxMRCData* data = registry->getVolumeByHandle(handle);
    if (!data) {
        logWidget("The lattice grid needs the data set, which is no longer loaded.", KRV::Error, KRV::Information);
        return;
    }
    int dimensions[3] = {int(data->header.nx), int(data->header.ny), int(data->header.nz)};

    // The candidates "conventional setting" offers and the current cell, each as the list sends
    // it to the data set: the grid window holds its cells in the data set's frame.
    std::vector<std::unique_ptr<UnitCell>> owned;
    {
        // The unique_ptrs take over the candidates at once. The inner block frees them as soon as
        // sentForm has made the separate cells that owned keeps.
        std::vector<UnitCell*> accepted = acceptedConventionalSettings();
        std::vector<std::unique_ptr<UnitCell>> held(accepted.begin(), accepted.end());
        for (const auto& c : held)
            owned.push_back(ConventionalCellWindow::sentForm(*c));
    }
    std::unique_ptr<UnitCell> current(m_viewer->getCurrentCell());
    // The current cell goes last, behind the candidates: with four candidates they have the
    // indices 0 to 3 and the current cell has 4.
    owned.push_back(ConventionalCellWindow::sentForm(*current));
    // Borrowed pointers into owned, which deletes the cells when this method ends. They are good
    // only until then.
    std::vector<UnitCell*> cells;
    for (const auto& c : owned)
        cells.push_back(c.get());

    auto* replacing = new GridViewerWidget(hub, unsigned(handle), registry->getReflections(handle), dimensions,
                                           &cells, nullptr);
    // A window of its own under this viewer, which it goes with: as a dialog of the main window
    // the window manager would keep it above the main window and every window opened from there,
    // and minimise the program with it.
    replacing->setParent(this, Qt::Window);
    replacing->setWindowTitle(tr("lattice grid"));
    // Asked before the old grid is deleted, since the answer decides further down whether the new
    // one still needs a place.
    const bool replacesShown = latticeGrid && latticeGrid->isVisible();
    // Needs the old grid alive to take over from it, so the delete has to follow and not precede
    // this call.
    takePlaceOf(replacing, latticeGrid.data());
    delete latticeGrid.data();
    latticeGrid = replacing;
    adoptWindow(latticeGrid);
    // Beside this viewer, where both are seen, and clear of the grids of other data sets.
    if (!replacesShown)
        placeBesideOnce(latticeGrid, this, true);
    showOnTop(latticeGrid);
}

void DiffVectorViewerWidget::findLatticeDirectionsByFFT()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    ReflexVector* reflections = registry->getReflections(handle);
    const Parameter* parameter = registry->getParameter(handle);
    // The null test stands before empty(), which would otherwise be called through a null pointer.
    // The search below also dereferences the parameters, so they are required too.
    if (!registry->getVolumeByHandle(handle) || !reflections || reflections->empty() || !parameter) {
        warn("The FFT search needs the reflections of the data set.");
        return;
    }
    const double zero[3] = {0.0, 0.0, 0.0};
    // Starts as three zero vectors marked as not real. The search fills it in place, and that mark
    // is how success is told from failure afterwards.
    UnitCell found(zero, zero, zero, registry->getPixelSize(handle), false, true, LATTICE::aP);
    {
        // Some 30000 spectra: seconds to minutes, in the one thread.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor even when the search throws. The block closes before
        // the result is judged, so the warning box appears with the normal cursor.
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        // Its files stay beside the data set: the working directory is removed at exit.
        fftFindCell(reflections, &found, 1.0, parameter->getWhichReflectionMiddleShouldUsed(),
                    productFolderFor(registry->getFileName(handle)));
    }
    // The search leaves the cell as it was given, not real, when it finds no three directions.
    if (!found.isRealCell()) {
        warn("The FFT search found no three lattice directions; the cell is left as it is.");
        return;
    }
    // Its real cell lies in the reflections' frame, the viewer's own; the viewer shows the
    // reciprocal cell, which "send cell" then gives to the data set.
    std::unique_ptr<UnitCell> reciprocal(found.getReciprocalCell());
    m_viewer->takeCell(reciprocal.get());
}

void DiffVectorViewerWidget::setCell()
{
    // Asked first because a flat selection does consist of three centres: the message asking for
    // three clusters would mislead the user there.
    if (m_viewer->selectionIsFlat())
        warn("The three selected centres lie in one plane with the origin: they span no cell.");
    else if (!m_viewer->setCellFromSelection())
        warn("Please select three clusters.");
}

void DiffVectorViewerWidget::toggleBackgroundColor(bool) { m_viewer->toggleBackgroundColor(); }

// Rewrites all three texts for one unit. The unit is passed in, so callers must set the check
// marks first to keep pixelUnits in agreement with what is shown.
void DiffVectorViewerWidget::refreshInfo(bool pixel)
{
    m_viewer->showCellInfo(unsigned(handle), pixel);
    m_viewer->showDistanceInfo(unsigned(handle), pixel);
    m_viewer->showMarkedCellInfo(unsigned(handle), pixel);
}

// checked is the state after the click. A click on the checked pixel entry clears it, which checks
// angstrom and refreshes with false, so exactly one unit stays chosen. setChecked does not emit
// triggered, so the two slots do not call each other.
void DiffVectorViewerWidget::unitPixelTriggered(bool checked)
{
    angstromAct->setChecked(!checked);
    std::cout << (checked ? "changeUnits in Pixel" : "changeUnits in Angstrom") << std::endl;
    refreshInfo(checked);
}

// The mirror of the pixel slot, with the flag reversed for refreshInfo: checking angstrom passes
// pixel as false, and clearing it passes true and returns to pixels.
void DiffVectorViewerWidget::unitAngstromTriggered(bool checked)
{
    pixelAct->setChecked(!checked);
    std::cout << (checked ? "changeUnits in Angstrom" : "changeUnits in Pixel") << std::endl;
    refreshInfo(!checked);
}

// Makes a window opened from here known to the hub under this data set's handle. Without a hub the
// window still works but is registered nowhere.
void DiffVectorViewerWidget::adoptWindow(QWidget* window)
{
    if (hub)
        hub->adoptWindow(unsigned(handle), window);
}

void DiffVectorViewerWidget::updateCellFromOutside() { m_viewer->updateCellFromOutside(unsigned(handle)); }
