// The main window's side of data sets: opening MRC files and the reference pixel size, the column of
// information windows, the workspace menu, closing data sets and the unsaved ones at exit.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QFile>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalMapper>

#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/MRCReadPlan.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/mrcH.h"
#include "shell/AppInterface.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DataInspectorWindow.h"
#include "shell/DialogFolder.h"
#include "shell/KRVMessageController.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/ProgressHider.h"
#include "shell/Prompts.h"
#include "shell/ReferencePixelSize.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "tyxcore/datamodel/TyxPoint.h"

namespace {

// Distance between the tops of two stacked information windows in the data inspector.
constexpr int kInfoWindowStep = 180;

// Every intensity taken from a data set whose counts were divided is smaller by that factor than
// the file's: the user is told in a box, not in the log alone.
void warnOfDividedCounts(QWidget* parent, const QString& fileName, const MRCValueScaling& scaling)
{
    if (scaling.divisor <= 1)
        return;
    QString text = QString::fromStdString(
        MRCReadPlan::unsignedScalingText(scaling.largestCount, scaling.divisor, fileName.toStdString()));
    if (text.startsWith(QStringLiteral("WARNING: ")))
        text.remove(0, 9);
    prompt::warning(parent, QStringLiteral("Attention"), text, QMessageBox::Ok);
}

}  // namespace

void MainWindow::OpenMRCFile()
{
    const QString fileName = prompt::getOpenFileName(this, QStringLiteral("Open MRC file"), dialogStartFolder(),
                                                     QStringLiteral("MRC tilt series OR volume (*.mrc)"));
    if (fileName.isEmpty()) {
        logger->log("Loading MRC file canceled. ", KRV::Normal, KRV::Information);
        return;
    }
    int loaded = 0;
    QString reason;
    {
        // One failure, one box: the reader's, the facade's and the loader's lines go to the log,
        // and the box below names the file and the first reason given.
        HeldMessageBoxes held(m_logMessageController);
        try {
            loaded = loadMRCFile(fileName);
        } catch (const std::bad_alloc& exception) {
            const std::string text = std::string("ERROR: Exception catched: ") + exception.what();
            std::cout << text << std::endl;
            logger->log(text, KRV::Warning, KRV::Information);
            hideProgressDialog();
            prompt::information(this, QStringLiteral("Error allocating memory"),
                                QStringLiteral("Sorry, your system could not allocate enough memory.\n"),
                                QMessageBox::Ok);
            logger->log("ERROR: Loading MRC file failed!! ", KRV::Error, KRV::Information);
            return;
        }
        if (loaded != 1)
            logger->log("ERROR: Loading MRC file failed!! ", KRV::Error, KRV::Information);
        reason = held.firstError();
    }
    if (loaded == 1) {
        // A file read with damage (cut short by less than half): the reader's Error, once.
        if (!reason.isEmpty())
            prompt::critical(this, QStringLiteral("Error"), reason, QMessageBox::Ok);
        return;
    }
    if (reason.startsWith(QStringLiteral("ERROR: ")))
        reason.remove(0, 7);
    prompt::critical(this, QStringLiteral("ERROR"),
                     QStringLiteral("The MRC file %1 could not be opened.\n\n%2").arg(fileName, reason),
                     QMessageBox::Ok);
}

int MainWindow::loadMRCFile(QString fileName)
{
    DisplayProgress(0, QStringLiteral("Loading MRC File."), 0, 0);
    int handle = -1;
    MRCValueScaling scaling;
    {
        // The reader reports no steps that would close the dialog, and the questions below are
        // no part of the loading.
        ProgressHider hider(this);
        handle = appInterface->OpenMRCFile(fileName, &scaling);
    }
    update();
    // The reader has logged why it refused the file (or that it was cancelled), and the facade that
    // it failed: the file's type was never read, so no line blames it.
    if (handle < 0)
        return 0;
    const int type = dataHandler->getType(unsigned(handle));
    logger->log("###### MRC file TYPE: " + numberToString(type), KRV::Normal, KRV::Information);

    if (type != mrcH::TILT_SERIES && type != mrcH::MRCVOLUME) {
        logger->log("ERROR: Not a valid MRC type", KRV::Error, KRV::Information);
        return 0;
    }
    if (type == mrcH::TILT_SERIES) {
        mrcH& header = dataHandler->getVolumeByHandle(handle)->header;
        header.m_pixelsize = header.pixelsize[0];
    }
    openInfoWindow(handle, appInterface, fileName);
    warnOfDividedCounts(this, fileName, scaling);
    // Exactly 1.0 is what a volume header says when nobody wrote its cell length.
    if (type == mrcH::MRCVOLUME && dataHandler->getVolumeByHandle(handle)->header.m_pixelsize == 1.0f)
        askForReferencePixelSize(handle);
    return 1;
}

void MainWindow::askForReferencePixelSize(int handle)
{
    const QMessageBox::StandardButton answer = prompt::warning(
        this, QStringLiteral("Attention"),
        QStringLiteral("The pixel / voxel size found in the header is not correct!\n Do you want to LOAD it from an "
                       "other file?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    float pixelSize = 0.0f;
    {
        // The reader's reasons go to the log; the failure below has its one box.
        HeldMessageBoxes held(m_logMessageController);
        pixelSize = loadReferencePixelSize();
    }
    if (pixelSize != 0.0f) {
        dataHandler->setPixelSize(handle, pixelSize);
    } else {
        prompt::critical(this, QStringLiteral("Load pixel size"),
                         QStringLiteral("Load pixel size from an other file was not successful!!!\n"), QMessageBox::Ok);
    }
    showCurrentDataSetInfo();
}

float MainWindow::loadReferencePixelSize()
{
    const QString fileName = prompt::getOpenFileName(this, QStringLiteral("Open Reference MRC file"),
                                                     dialogStartFolder(), QStringLiteral("MRC tilt series (*.mrc)"));
    if (fileName.isEmpty()) {
        logger->log("Loading MRC file canceled. ", KRV::Normal, KRV::Information);
        return 0.0f;
    }
    const TyxMRCData* volume = dataHandler->getCurrentVolume();
    if (!volume)
        return 0.0f;
    return referencePixelSize(QFile::encodeName(fileName).toStdString(), volume->header.nx);
}

void MainWindow::arrangeInfoWindows()
{
    // The column is packed from the top of the content, not of a scrolled view.
    m_dataInspector->workspace->verticalScrollBar()->setValue(0);
    m_dataInspector->workspace->horizontalScrollBar()->setValue(0);
    // The frame of a data set that is being released is still there while its window goes: the
    // column closes up without it.
    std::vector<QWidget*> live;
    for (int handle = 0; handle < dataHandler->getNumberOfPlaces(); ++handle)
        if (dataHandler->getVolumeByHandle(handle))
            live.push_back(uiHandler->getInfoWidgetReference(unsigned(handle)));
    int row = 0;
    for (QMdiSubWindow* frame : m_dataInspector->workspace->subWindowList(QMdiArea::CreationOrder))
        if (std::find(live.begin(), live.end(), frame->widget()) != live.end())
            frame->move(0, kInfoWindowStep * row++);
}

void MainWindow::updateWorkspaceMenu()
{
    workspaceMenu->clear();
    workspaceMenu->addAction(closeWindowAct);
    workspaceMenu->addAction(closeAllWindowsAct);
    workspaceMenu->addSeparator();
    workspaceMenu->addAction(tileAct);
    workspaceMenu->addAction(cascadeAct);
    workspaceMenu->addAction(separatorAct);

    // A viewer window closed by its frame or Shift+F4 is only hidden, to be shown again by its command:
    // the menu lists the windows the user can see, since choosing a hidden one would show nothing.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : workspace->subWindowList(QMdiArea::CreationOrder))
        if (!window->isHidden())
            windows.append(window);
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        // The first nine carry their digit as keyboard accelerator.
        const QString text = QString(i < 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2"))
                                 .arg(QString::number(i + 1), window->windowTitle());
        QAction* action = workspaceMenu->addAction(text);
        action->setCheckable(true);
        action->setChecked(window == workspace->activeSubWindow());
        connect(action, &QAction::triggered, windowMapper, qOverload<>(&QSignalMapper::map));
        windowMapper->setMapping(action, window);
    }
}

void MainWindow::CloseCurrentPressed()
{
    closeCurrentDataSet("MainWindow::CloseCurrentPressed()", false);
}

void MainWindow::CloseCurrentWithoutSavingPressed()
{
    closeCurrentDataSet("MainWindow::CloseCurrentWithoutSavingPressed()", true);
}

void MainWindow::closeCurrentDataSet(const char* command, bool withoutSaving)
{
    logger->log(std::string(">> ") + command, KRV::Debug, KRV::ObjectControl);
    const std::optional<int> current = dataSetForCommand(command, WithoutDataSet::WarnedNoCurrent);
    if (!current)
        return;
    const int handle = *current;
    if (withoutSaving)
        dataHandler->setUnsaved(unsigned(handle), false);
    if (VolumeInfoWidget* window = uiHandler->getInfoWidgetReference(unsigned(handle))) {
        // The close check asks about unsaved changes; once the window is gone the data set is
        // released and updateUiAfterClose has moved the current data set.
        window->close();
    } else {
        logger->log(std::string("ERROR ") + command + " " + " VolumeInfoWidget from uiHandler->getInfoWidgetReference(" +
                        "activeHandle = " + numberToString(handle) + " ) is NULL !!",
                    KRV::Error, KRV::Information);
    }
    logger->log(std::string("<< ") + command, KRV::Debug, KRV::ObjectControl);
}

void MainWindow::updateUiAfterClose(int handle)
{
    logger->log(" MainWindow::updateUiAfterClose(" + numberToString(handle) + ") ...", KRV::Debug,
                KRV::ObjectControl);
    // The windows left close up in the data inspector; then the data set current before stays,
    // unless it was the one closed, and the owner's announcement brings the menus, the highlight
    // (and its window into view) and the Properties Area along.
    if (m_dataInspector && uiHandler)
        arrangeInfoWindows();
    const int current = currentDataSet().closed(handle);
    if (current < 0) {
        // No data set is left.
        logger->log("else", KRV::Debug, KRV::ObjectControl);
    } else if (dataHandler->getType(unsigned(current)) != mrcH::TILT_SERIES &&
               dataHandler->getType(unsigned(current)) != mrcH::MRCVOLUME) {
        // The readers and the operations make tilt series and volumes only; for a data set of
        // another kind the menus and the Properties Area stay as they were.
        logger->log("ERROR!!! MainWindow::updateUiAfterClose() could not happen!!!", KRV::Error, KRV::Information);
    }
    logger->log(" done.", KRV::Debug, KRV::ObjectControl);
}

void MainWindow::UnimplementedAction()
{
    const QString text = QStringLiteral("The action has no implementation at the moment.\n");
    std::cout << text.toStdString() << std::flush;
    prompt::information(this, QStringLiteral("option disabled"), text, QMessageBox::Ok);
}

std::vector<int> MainWindow::unsavedDataSets() const
{
    std::vector<int> unsaved;
    for (int handle = 0; handle < dataHandler->getNumberOfPlaces(); ++handle)
        if (dataHandler->getVolumeByHandle(handle) && dataHandler->isUnsaved(unsigned(handle)))
            unsaved.push_back(handle);
    return unsaved;
}

bool MainWindow::settleUnsavedDataSets()
{
    const std::vector<int> unsaved = unsavedDataSets();
    if (unsaved.empty())
        return true;
    QStringList names;
    for (int handle : unsaved)
        names << QStringLiteral("   %1: %2").arg(handle).arg(dataHandler->getFileName(handle));
    const QMessageBox::StandardButton answer = prompt::question(
        this, QStringLiteral("Unsaved data sets"),
        QStringLiteral("These data sets have not been saved yet:\n\n%1\n\nSave them all before the program ends?")
            .arg(names.join(QLatin1Char('\n'))),
        QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::SaveAll);
    if (answer == QMessageBox::Discard) {
        logger->log(joinText("Exit: ", unsaved.size(), " unsaved data sets discarded."), KRV::Normal,
                    KRV::Information);
        return true;
    }
    if (answer != QMessageBox::SaveAll)
        return false;
    for (int handle : unsaved) {
        const QString proposal = dialogStartPath(QFileInfo(dataHandler->getFileName(handle)).filePath());
        // One dialog per data set: each says which it saves.
        const QString fileName = askMRCFileNameToSave(this, proposal, dataHandler->getVolumeName(handle));
        // A cancelled dialog or a failed write keeps the program and every data set not yet saved.
        if (fileName.isEmpty()) {
            logger->log("save MRC file canceled!", KRV::Normal, KRV::Information);
            return false;
        }
        if (!appInterface->SaveMRCFile(handle, fileName))
            return false;
    }
    return true;
}

void MainWindow::ExitPressed()
{
    if (settleUnsavedDataSets())
        QCoreApplication::quit();
}
