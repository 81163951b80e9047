/*
 * Builds the 3D window and carries orders between its menu, its tool windows and the viewer
 * widget, which does the drawing. Menu entries reach the slots through triggered, and the slots
 * pass the wish on to the viewer or open a tool window; the tools answer with signals that lead to
 * the viewer or clear the menu's check marks. New data comes in through the update methods. The
 * actions hold which cut-off spheres are wanted, the handle says whose parameters give their size,
 * and the histogram bins in force are kept here for reopening the histogram window.
 */
#include "viewers/AxisMainWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <utility>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "viewers/AxisSDTDialog.h"
#include "viewers/AxisTransferChooserDialog.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/ConfigMultiCellDialog.h"
#include "viewers/TyxHistogramDialog.h"
#include "viewers/TyxQAction.h"
#include "viewers/TyxTransferDialog.h"
#include "shell/ShowOnTop.h"

namespace {

// The volume spans -1 to 1 along its longest axis: a sphere of this radius encloses all of it.
constexpr double kEnclosingRadius = 1.7;

const QString kWindowTitlePrefix = QStringLiteral("3D:");

QString transferFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/transfer");
}

}  // namespace

// The order of the steps matters: the menus are filled from the actions, the check marks are read
// from the viewer, and the tool windows are wired to both, so actions, menus, viewer and tools are
// made in that order.
AxisMainWindow::AxisMainWindow(double pixelSize, QWidget* parent, QString title) : QWidget(parent)
{
    setWindowTitle(kWindowTitlePrefix + title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    createActions();
    createMenus();
    layout->addWidget(m_menuBar);

    m_viewer = new AxisViewerWidget(pixelSize, this);
    // Key presses on the window itself reach the viewer's cell and view keys.
    installEventFilter(m_viewer);
    layout->addWidget(m_viewer);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);
    // With the status bar as the connection's context, the lambda is dropped together with the bar
    // and cannot write to a deleted one.
    connect(m_viewer, &AxisViewerWidget::pickReported, m_statusBar, [this](const QString& text) {
        m_statusBar->showMessage(text);
    });
    // A click picks only in the picking mode, which nothing else on screen shows: the status bar
    // names the mode in force and the key that switches it.
    m_pickModeLabel = new QLabel(m_statusBar);
    // A permanent widget is not covered by showMessage, so the mode stays readable beside a pick
    // report.
    m_statusBar->addPermanentWidget(m_pickModeLabel);
    const QString modeTexts[2] = {tr("Turning: a drag turns the view (Esc: picking)"),
                                  tr("Picking: a click picks a voxel (Esc: turning)")};
    // Room for the longer of the two texts, so that the label keeps its width when the mode
    // switches.
    m_pickModeLabel->setMinimumWidth(std::max(m_pickModeLabel->fontMetrics().horizontalAdvance(modeTexts[0]),
                                              m_pickModeLabel->fontMetrics().horizontalAdvance(modeTexts[1])));
    // The texts are captured by value because the lambda outlives the constructor's local array.
    auto nameMode = [this, modeTexts](bool picking) { m_pickModeLabel->setText(modeTexts[picking ? 1 : 0]); };
    connect(m_viewer, &AxisViewerWidget::pickingModeChanged, m_pickModeLabel, nameMode);
    nameMode(m_viewer->pickingMode());
    // The check marks of the cell menu say what the viewer draws, so that the first click on an
    // entry always changes the picture: the axes, for one, are drawn from the start.
    QAction* const cellParts[4] = {m_cellAction, m_cell2Action, m_multiCellAction, m_cellCoordAction};
    // The index is the viewer's own part number, so the array's order is fixed: 0 cell, 1 second
    // cell, 2 multi-cell, 3 coordinate system. setChecked emits toggled but not triggered, so no
    // slot runs here.
    for (int part = 0; part < 4; ++part)
        cellParts[part]->setChecked(m_viewer->cellPartShown(part));

    m_histogramDialog = new TyxHistogramDialog(this);
    m_histogramDialog->show();
    // Closing the tool by its own frame must clear the menu's check mark as well, or the next
    // click on the entry would ask to close a closed window.
    connect(m_histogramDialog, &TyxHistogramDialog::closed, m_windowingAction, &TyxQAction::uncheck);
    connect(m_viewer, &AxisViewerWidget::histogramChanged, m_histogramDialog, &TyxHistogramDialog::setHistogram);
    connect(m_histogramDialog, &TyxHistogramDialog::selectionChanged, m_viewer, &AxisViewerWidget::setHistogramRange);
    // The same selection goes to the viewer and is also kept here as bins, for adjustWindowing to
    // hand back.
    connect(m_histogramDialog, &TyxHistogramDialog::selectionChanged, this, [this](int from, int to) {
        m_windowBins[0] = from;
        m_windowBins[1] = to;
    });

    m_transferDialog = new TyxTransferDialog(this);
    m_transferDialog->show();
    // Connected before any table is loaded, so that a change signalled during the load below
    // already reaches the viewer.
    connect(m_transferDialog, &TyxTransferDialog::transferFunctionChanged, this, &AxisMainWindow::transferChanged);
    connect(m_transferDialog, &TyxTransferDialog::closed, m_transferAction, &TyxQAction::uncheck);
    const QString gray = transferFolder() + QStringLiteral("/gray.trf");
    if (QFileInfo::exists(gray))
        m_transferDialog->loadTransferFunction(gray);

    m_chooserDialog = new AxisTransferChooserDialog(this);
    m_chooserDialog->setModal(true);
    connect(m_chooserDialog, &AxisTransferChooserDialog::accepted, this, &AxisMainWindow::transferChosen);

    connect(m_viewer, &AxisViewerWidget::histogramOfViewChanged, m_transferDialog,
            &TyxTransferDialog::paintHistogram);

    m_histogramDialog->hide();
    m_transferDialog->hide();

    // The default table wins over gray.trf when both exist; without it the editor keeps its curves.
    QString error;
    if (!m_transferDialog->loadTransferFunction(transferFolder() + QStringLiteral("/default.trf"), &error))
        KRVLogger::getInstance()->log("AxisMainWindow: no default transfer function: " + error.toStdString(),
                                      KRV::Debug, KRV::Information);
}

// The transfer and histogram windows are taken down by hand; the actions and other children go
// when the QWidget part is destroyed. A tool already deleted elsewhere has left a null QPointer
// and is skipped.
AxisMainWindow::~AxisMainWindow()
{
    std::cout << "  AxisMainWindow:: destructor IN" << std::endl;
    // Their close signals reach the actions, which are still alive here.
    if (m_transferDialog) {
        m_transferDialog->close();
        delete m_transferDialog.data();
    }
    if (m_histogramDialog) {
        m_histogramDialog->close();
        delete m_histogramDialog.data();
    }
    std::cout << "  AxisMainWindow:: destructor OUT" << std::endl;
}

// Makes the actions as children of the window, which thus owns them. They are wired to triggered
// and not to toggled: a click runs the slot, while setChecked from code only moves the mark, which
// the constructor and transferChosen count on.
void AxisMainWindow::createActions()
{
    auto plain = [this](const char* text, bool checkable, bool checked, bool enabled) {
        auto* action = new QAction(tr(text), this);
        action->setCheckable(checkable);
        action->setChecked(checked);
        action->setEnabled(enabled);
        return action;
    };
    auto tyx = [this](const char* text, bool checkable, bool enabled) {
        auto* action = new TyxQAction(tr(text), this);
        action->setCheckable(checkable);
        action->setEnabled(enabled);
        return action;
    };

    m_loadTransferAction = plain("Load Transfer Function (TF)", false, false, true);
    // The SIGNAL and SLOT strings are matched at run time: after a slot is renamed the code still
    // compiles, but the connect fails with only a warning.
    connect(m_loadTransferAction, SIGNAL(triggered()), this, SLOT(loadTransfer()));
    m_saveTransferAction = plain("Save Transfer Function (TF)", false, false, true);
    connect(m_saveTransferAction, SIGNAL(triggered()), this, SLOT(saveTransfer()));
    m_transferAction = tyx("Transfer", true, true);
    connect(m_transferAction, SIGNAL(triggered()), this, SLOT(adjustTransfer()));
    m_sliceTransferAction = tyx("Slice Transfer", false, true);
    connect(m_sliceTransferAction, SIGNAL(triggered()), this, SLOT(chooseTransfer()));
    m_sliceTransferAction->setToolTip(tr("Slice Transfer: the colour map of the oblique slice; choosing one shows "
                                         "the slice (Clip plane / oblique slice)."));
    m_sliceTransferAction->setStatusTip(m_sliceTransferAction->toolTip());
    m_windowingAction = tyx("Windowing", true, true);
    connect(m_windowingAction, SIGNAL(triggered()), this, SLOT(adjustWindowing()));
    m_qualityAction = tyx("Quality", true, true);
    connect(m_qualityAction, SIGNAL(triggered()), this, SLOT(adjustTransparency()));
    m_toggleCameraAction = plain("Toggle Camera", false, false, true);
    connect(m_toggleCameraAction, SIGNAL(triggered()), this, SLOT(changeCameraType()));
    m_cellAction = plain("Cell Display", true, true, true);
    connect(m_cellAction, SIGNAL(triggered(bool)), this, SLOT(showCell(bool)));
    m_cell2Action = plain("SECOND Cell Display", true, false, true);
    connect(m_cell2Action, SIGNAL(triggered(bool)), this, SLOT(showCell2(bool)));
    m_cellCoordAction = plain("Cell Coord. System", true, false, true);
    connect(m_cellCoordAction, SIGNAL(triggered(bool)), this, SLOT(showCellCoordSystem(bool)));
    m_multiCellAction = plain("MultiCell", true, false, true);
    connect(m_multiCellAction, SIGNAL(triggered(bool)), this, SLOT(showMultiCell(bool)));
    m_configMultiCellAction = tyx("config MultiCell", true, true);
    connect(m_configMultiCellAction, SIGNAL(triggered()), this, SLOT(configureMultiCell()));
    m_minCutOffAction = plain("show min. dist of cut off", true, false, true);
    connect(m_minCutOffAction, SIGNAL(triggered(bool)), this, SLOT(showMinDistCutOff(bool)));
    m_maxCutOffAction = plain("show max. dist of cut off", true, false, true);
    connect(m_maxCutOffAction, SIGNAL(triggered(bool)), this, SLOT(showMaxDistCutOff(bool)));
    m_reflectionsFullAction = plain("show refelections full", true, false, true);
    connect(m_reflectionsFullAction, SIGNAL(triggered(bool)), this, SLOT(showReflectionsFull(bool)));
    m_centresMaxAction = plain("max. value (red)", true, false, true);
    connect(m_centresMaxAction, SIGNAL(triggered(bool)), this, SLOT(showReflectionsCenters(bool)));
    m_centresMeanAction = plain("mean value (yellow)", true, false, true);
    connect(m_centresMeanAction, SIGNAL(triggered(bool)), this, SLOT(showReflectionsMean(bool)));
    m_centresWeightedAction = plain("weighted mean value (green)", true, false, true);
    connect(m_centresWeightedAction, SIGNAL(triggered(bool)), this, SLOT(showReflectionsWeightenedMean(bool)));
    m_showVolumeAction = plain("show volume rendering", true, true, false);
    connect(m_showVolumeAction, SIGNAL(triggered(bool)), this, SLOT(showVolume(bool)));
    m_showSurfaceAction = plain("show volume surface", true, false, false);
    connect(m_showSurfaceAction, SIGNAL(triggered(bool)), this, SLOT(showVolume(bool)));
    m_thresholdAction = tyx("threshold", false, false);
    m_clipPlaneAction = plain("Clip plane / oblique slice", true, false, true);
    connect(m_clipPlaneAction, SIGNAL(triggered(bool)), this, SLOT(showClipPlane(bool)));
}

// The menus refer to actions that the window owns, so createActions must have run first. An
// entry's place on the screen is set by the order of the calls here.
void AxisMainWindow::createMenus()
{
    m_menuBar = new QMenuBar(this);

    m_experimentalMenu = m_menuBar->addMenu(tr("&Experimental data"));
    m_experimentalMenu->addAction(m_showVolumeAction);
    m_volumeRenderingMenu = m_experimentalMenu->addMenu(tr("&Volume Rendering"));
    m_editMenu = m_volumeRenderingMenu->addMenu(tr("&Edit"));
    m_editMenu->addAction(m_loadTransferAction);
    m_editMenu->addAction(m_saveTransferAction);
    m_adjustMenu = m_volumeRenderingMenu->addMenu(tr("Ad&just"));
    m_adjustMenu->addAction(m_qualityAction);
    m_adjustMenu->addAction(m_transferAction);
    m_adjustMenu->addAction(m_windowingAction);
    m_adjustMenu->addAction(m_sliceTransferAction);
    // A QMenu shows no tool tips for its entries unless told to; without this the hint of Slice
    // Transfer would not pop up.
    m_adjustMenu->setToolTipsVisible(true);
    m_experimentalMenu->addAction(m_clipPlaneAction);
    m_experimentalMenu->addSeparator();
    m_experimentalMenu->addAction(m_showSurfaceAction);
    m_volumeSurfaceMenu = m_experimentalMenu->addMenu(tr("&Volume Surface"));
    m_volumeSurfaceMenu->addAction(m_thresholdAction);

    m_reflectionsMenu = m_menuBar->addMenu(tr("&Found reflections"));
    m_reflectionsMenu->addAction(m_minCutOffAction);
    m_reflectionsMenu->addAction(m_maxCutOffAction);
    m_reflectionsMenu->addAction(m_reflectionsFullAction);
    m_centresMenu = m_reflectionsMenu->addMenu(tr("reflections centers"));
    m_centresMenu->addAction(m_centresMaxAction);
    m_centresMenu->addAction(m_centresMeanAction);
    m_centresMenu->addAction(m_centresWeightedAction);

    m_cellMenu = m_menuBar->addMenu(tr("&Cell"));
    m_cellMenu->addAction(m_cellAction);
    m_cellMenu->addAction(m_cell2Action);
    m_cellMenu->addAction(m_cellCoordAction);
    m_cellMenu->addAction(m_multiCellAction);
    m_cellMenu->addAction(m_configMultiCellAction);

    m_viewMenu = m_menuBar->addMenu(tr("&View"));
    m_viewMenu->addAction(m_toggleCameraAction);
}

// The list is written out by hand: a new action needs an entry here too, at its place in the order
// of createActions, or callers will not see it.
QList<QAction*> AxisMainWindow::windowActions() const
{
    return {m_loadTransferAction,    m_saveTransferAction, m_transferAction,        m_sliceTransferAction,
            m_windowingAction,       m_qualityAction,      m_toggleCameraAction,    m_cellAction,
            m_cell2Action,           m_cellCoordAction,    m_multiCellAction,       m_configMultiCellAction,
            m_minCutOffAction,       m_maxCutOffAction,    m_reflectionsFullAction, m_centresMaxAction,
            m_centresMeanAction,     m_centresWeightedAction, m_showVolumeAction,   m_showSurfaceAction,
            m_thresholdAction,       m_clipPlaneAction};
}

// The viewer takes a signed number with -1 for no data set, so the handle with all bits set is
// turned into -1 explicitly; handle 3 goes through as 3.
void AxisMainWindow::setHandle(unsigned int handle)
{
    volumeHandle = handle;
    m_viewer->setDataSetHandle(handle == ~0u ? -1 : int(handle));
}

void AxisMainWindow::sendCell(UnitCell* cell)
{
    std::cout << "emit fireSaveCell " << std::endl;
    emit fireSaveCell(volumeHandle, 0, cell);
    std::cout << "emit fireSaveCell done" << std::endl;
}

// The tools that exist now are handed over at once; those made later, such as the slice count
// window, go through handOver when they are opened. The casts give the differing pointers one type
// for the list, and a tool that is not open or already deleted is null and skipped.
void AxisMainWindow::handToolsTo(std::function<void(QWidget*)> adopt)
{
    m_toolAdopter = std::move(adopt);
    for (QWidget* tool : {static_cast<QWidget*>(m_histogramDialog.data()), static_cast<QWidget*>(m_transferDialog.data()),
                          static_cast<QWidget*>(m_chooserDialog.data()), static_cast<QWidget*>(m_sdtDialog.data()),
                          static_cast<QWidget*>(m_multiCellDialog.data())})
        if (tool)
            handOver(tool);
}

void AxisMainWindow::handOver(QWidget* tool)
{
    if (m_toolAdopter)
        m_toolAdopter(tool);
}

// By the time triggered arrives the check mark has flipped, so it states what the user wants:
// checked builds a new dialog, unchecked takes the open one down.
void AxisMainWindow::adjustTransparency()
{
    if (m_qualityAction->isChecked()) {
        m_sdtDialog = new AxisSDTDialog(this);
        handOver(m_sdtDialog);
        m_sdtDialog->setAttribute(Qt::WA_DeleteOnClose);
        // Filled first: the window takes its size, and with it its place, from what it shows.
        m_sdtDialog->setMostSlices(m_viewer->slicesForOneSamplePerVoxel());
        m_sdtDialog->setSlicesVal(m_viewer->numberOfSlices());
        // Connected after the values are filled in, so that filling them does not come back to the
        // viewer as a change.
        connect(m_sdtDialog.data(), &AxisSDTDialog::slicesChanged, m_viewer, &AxisViewerWidget::setNumSlices);
        connect(m_sdtDialog.data(), &QObject::destroyed, m_qualityAction, &TyxQAction::uncheck);
        showBeside(m_sdtDialog, this);
    } else if (m_sdtDialog) {
        // With WA_DeleteOnClose, close only schedules the deletion. The delete that follows does
        // it at once and empties the QPointer, and Qt drops the scheduled one.
        m_sdtDialog->close();
        delete m_sdtDialog.data();
    }
}

void AxisMainWindow::adjustTransfer()
{
    if (m_transferAction->isChecked())
        showBeside(m_transferDialog, this);
    else
        m_transferDialog->close();
}

// Opening the window sets its selection first. Before the first updateView there is no data set,
// and the full range of 0 to 255 is selected.
void AxisMainWindow::adjustWindowing()
{
    if (!m_windowingAction->isChecked()) {
        m_histogramDialog->close();
        return;
    }
    // The bins of the display window in force: after a selection the viewer's borders are data
    // values, and handing those back as bins would make the window re-map the volume to a new range.
    if (m_data)
        m_histogramDialog->setSelection(m_windowBins[0], m_windowBins[1]);
    else
        m_histogramDialog->setSelection(0, 255);
    showBeside(m_histogramDialog, this);
}

// An empty file name means the user cancelled. On success nothing is sent to the viewer from here;
// that path runs through the editor's transferFunctionChanged and transferChanged.
void AxisMainWindow::loadTransfer()
{
    const QString fileName = prompt::getOpenFileName(this, tr("Choose a file to open"), transferFolder(),
                                                     tr("Transfer Function Files (*.trf);;All (*.*)"));
    if (fileName.isEmpty())
        return;
    QString error;
    if (!m_transferDialog->loadTransferFunction(fileName, &error))
        prompt::critical(this, tr("ERROR"), tr("The transfer function could not be read from %1:\n%2")
                                                .arg(fileName, error));
}

void AxisMainWindow::saveTransfer()
{
    const QString fileName = prompt::getSuffixedSaveFileName(this, tr("Choose file to save"), transferFolder(),
                                                             tr("Transfer Function Files (*.trf)"));
    if (fileName.isEmpty())
        return;
    QString error;
    if (!m_transferDialog->saveTransferFunction(fileName, &error))
        prompt::critical(this, tr("ERROR"), tr("The transfer function could not be saved as %1:\n%2")
                                                .arg(fileName, error));
}

void AxisMainWindow::changeCameraType()
{
    m_viewer->toggleCameraType();
}

// Like the other show slots it receives the new check state from triggered(bool) and passes it on.
// It does not set the mark itself: a direct call from code reaches the viewer but leaves the menu
// entry as it was.
void AxisMainWindow::showCell(bool on)
{
    m_viewer->showCell(on);
}

void AxisMainWindow::showCell2(bool on)
{
    m_viewer->showCell2(on);
}

void AxisMainWindow::showMultiCell(bool on)
{
    m_viewer->showMultiCell(on);
}

void AxisMainWindow::showCellCoordSystem(bool on)
{
    m_viewer->showCellCoordSystem(on);
}

void AxisMainWindow::configureMultiCell()
{
    if (m_configMultiCellAction->isChecked()) {
        m_multiCellDialog = new ConfigMultiCellDialog(this);
        handOver(m_multiCellDialog);
        showBeside(m_multiCellDialog, this);
        m_multiCellDialog->setAttribute(Qt::WA_DeleteOnClose);
        // The three counts are the viewer's present ones, set before valuesChanged is connected,
        // so that opening the window does not reconfigure the copies.
        m_multiCellDialog->setValues(m_viewer->multiCellCount(0), m_viewer->multiCellCount(1),
                                     m_viewer->multiCellCount(2));
        connect(m_multiCellDialog.data(), &ConfigMultiCellDialog::valuesChanged, m_viewer,
                &AxisViewerWidget::configMultiCell);
        connect(m_multiCellDialog.data(), &QObject::destroyed, m_configMultiCellAction, &TyxQAction::uncheck);
    } else if (m_multiCellDialog) {
        m_multiCellDialog->close();
        delete m_multiCellDialog.data();
    }
}

double AxisMainWindow::cutOffRadius(double voxels) const
{
    // Voxels times the scale factor gives scene units. With a factor of 0.01, 100 voxels give 1.0,
    // while 200 voxels would give 2.0 and are held at 1.7.
    return std::min(voxels * m_viewer->getScaleFactor(), kEnclosingRadius);
}

// Without a handle, or without parameters for it, the viewer is left as it is. The parameters are
// looked up at each call, so a repeated call picks up changed values.
void AxisMainWindow::showMinDistCutOff(bool on)
{
    if (volumeHandle == ~0u)
        return;
    const Parameter* parameter = MRCDataHandler::getInstance()->getParameter(volumeHandle);
    if (!parameter)
        return;
    // With the zero-beam cut switched off nothing is cut near the centre, so the sphere shrinks to
    // radius 0.
    const double radius = parameter->getCutOffZeroBeam() ? cutOffRadius(parameter->getMinDistToZeroBeam()) : 0.0;
    m_viewer->showMinDistCutOff(on, radius);
}

void AxisMainWindow::showMaxDistCutOff(bool on)
{
    if (volumeHandle == ~0u)
        return;
    const Parameter* parameter = MRCDataHandler::getInstance()->getParameter(volumeHandle);
    if (!parameter)
        return;
    // Without a resolution limit the sphere takes the radius that encloses the whole volume, so
    // nothing lies beyond it.
    const double radius =
        parameter->getLimitResolution() ? cutOffRadius(parameter->getLimitOfResolution()) : kEnclosingRadius;
    m_viewer->showMaxDistCutOff(on, radius);
}

void AxisMainWindow::showVolume(bool on)
{
    m_viewer->showVolume(on);
}

void AxisMainWindow::showReflectionsFull(bool on)
{
    m_viewer->showReflectionsFull(on);
}

void AxisMainWindow::showReflectionsCenters(bool on)
{
    m_viewer->showReflectionsCenters(on);
}

void AxisMainWindow::showReflectionsMean(bool on)
{
    m_viewer->showReflectionsMean(on);
}

void AxisMainWindow::showReflectionsWeightenedMean(bool on)
{
    m_viewer->showReflectionsWeightenedMean(on);
}

void AxisMainWindow::chooseTransfer()
{
    showBeside(m_chooserDialog, this);
}

void AxisMainWindow::showClipPlane(bool on)
{
    m_viewer->showClipPlane(on);
}

void AxisMainWindow::updateView(const TyxMRCData& data)
{
    // Keeps the address and not a copy: the data set must live on for as long as shownData may be
    // used, or until the next updateView replaces it.
    m_data = &data;
    // A new view maps the data set's whole histogram range.
    m_windowBins[0] = 0;
    // Reset before the viewer is updated, so that a selection signalled during the update is not
    // overwritten afterwards.
    m_windowBins[1] = 255;
    m_viewer->updateView(data);
}

void AxisMainWindow::updateCell(int cellNumber, double* const cellVecA, double* const cellVecB,
                                double* const cellVecC)
{
    m_viewer->updateCell(cellNumber, cellVecA, cellVecB, cellVecC);
}

// Sends both spheres again with the radii of the current parameters; the check marks decide
// whether each is shown. The handle has to be set before, since without it both calls return
// early.
void AxisMainWindow::updateCutOff()
{
    showMinDistCutOff(m_minCutOffAction->isChecked());
    showMaxDistCutOff(m_maxCutOffAction->isChecked());
}

void AxisMainWindow::updateReflections()
{
    m_viewer->rebuildReflections();
    m_viewer->showReflectionsFull(m_reflectionsFullAction->isChecked());
    m_viewer->showReflectionsCenters(m_centresMaxAction->isChecked());
}

void AxisMainWindow::transferChanged()
{
    m_viewer->setTransferFunc(m_transferDialog->getTransferFunction());
}

void AxisMainWindow::transferChosen()
{
    m_viewer->setSliceColorMap(m_chooserDialog->chosenId());
    // The colour map acts on the oblique slice alone: a slice out of sight would make the choice
    // look as if it did nothing.
    if (!m_clipPlaneAction->isChecked()) {
        // setChecked does not emit triggered, so the slot must be called by hand to show the
        // slice.
        m_clipPlaneAction->setChecked(true);
        showClipPlane(true);
    }
    m_statusBar->showMessage(tr("Slice Transfer: \"%1\" on the oblique slice").arg(m_chooserDialog->chosenName()));
}
