#include "shell/VolumeInfoWidget.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "shell/MRCFileSaver.h"
#include "shell/Prompts.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "shell/WrappableName.h"
#include "tyxcore/datamodel/TyxPoint.h"

std::string tiltRangeText(const mrcH& header)
{
    const int slices = std::min(header.nz, MRC_SLICE_LIMIT);
    if (slices <= 0)
        return std::string();
    // Kept as doubles: an angle that is no number or beyond the int range is written as it is.
    const double first = std::floor(double(header.a_tilt[0]) + 0.5);
    const double last = std::floor(double(header.a_tilt[slices - 1]) + 0.5);
    return numberToString(first) + "  " + numberToString(last);
}

VolumeInfoWidget::VolumeInfoWidget(ShellView* mainWindow, unsigned int handle, MRCFileSaver* appInterface,
                                   QString fileName)
    : QWidget(nullptr),
      logger(KRVLogger::getInstance()),
      handle(handle),
      mainWindow(mainWindow),
      dataHandler(MRCDataHandler::getInstance()),
      appInterface(appInterface),
      fileInfo(fileName)
{
    logger->log(">> VolumeInfoWidget constructor", KRV::Debug, KRV::ObjectControl);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose);

    layout = new QVBoxLayout(this);
    infoGrid = new QGridLayout();
    layout->addLayout(infoGrid);
    emptyGrid = new QGridLayout();
    layout->addLayout(emptyGrid);

    const QFont bold("Arial", 11, 75);
    QLabel* type = addRow(0, "TYPE:", tr(dataHandler->getTypeAsString(handle).c_str()));
    type->setFont(bold);
    type->setToolTip("Dataset type: tilted series or real volume.");
    nameLabel = addRow(1, "File name:", QString());
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setFont(bold);
    showFileName(fileName);
    setWindowTitle(dataHandler->getVolumeName(int(handle)));
    addSpacer(2);
    // The window is at most 275 pixels wide and the spacer below the rows expands: the values take
    // the room the labels leave, or "TILT_SERIES" and the file name in bold were cut off.
    infoGrid->setColumnStretch(1, 1);

    setMaximumSize(275, 280);
    setMinimumSize(275, 150);
    logger->log("<< VolumeInfoWidget constructor", KRV::Debug, KRV::ObjectControl);
}

VolumeInfoWidget::~VolumeInfoWidget()
{
    logger->log(">> VolumeInfoWidget destructor", KRV::Debug, KRV::ObjectControl);
    dataHandler->releaseVolume(handle);
    if (mainWindow) {
        if (UiInstanceHandler* hub = mainWindow->windowHub())
            hub->releaseVolume(handle);
        mainWindow->updateUiAfterClose(int(handle));
    }
    logger->log("<< VolumeInfoWidget destructor", KRV::Debug, KRV::ObjectControl);
}

void VolumeInfoWidget::showFileName(const QString& fileName)
{
    fileInfo = QFileInfo(fileName);
    nameLabel->setText(wrappableName(fileInfo.fileName()));
    nameLabel->setToolTip(fileInfo.fileName());
}

void VolumeInfoWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange && nameLabel) {
        const QString fileName = dataHandler->getFileName(int(handle));
        if (!fileName.isEmpty() && fileName != fileInfo.filePath())
            showFileName(fileName);
    }
    QWidget::changeEvent(event);
}

QLabel* VolumeInfoWidget::addRow(int row, const QString& label, const QString& value)
{
    infoGrid->addWidget(new QLabel(label, this), row, 0);
    auto* valueLabel = new QLabel(value, this);
    valueLabel->setWordWrap(true);
    infoGrid->addWidget(valueLabel, row, 1);
    return valueLabel;
}

void VolumeInfoWidget::addSpacer(int row)
{
    infoGrid->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding), row, 0);
}

void VolumeInfoWidget::closeEvent(QCloseEvent* event)
{
    logger->log(">> VolumeInfoWidget closeEvent", KRV::Debug, KRV::MethodControl);
    // Neither the release on the close button nor the frames Qt activates while the question waits
    // and the window goes are a choice: the question's own event loop runs what they left to it.
    if (mainWindow)
        mainWindow->currentDataSet().closing(int(handle));
    if (maybeSave()) {
        event->accept();
    } else {
        event->ignore();
        if (mainWindow)
            mainWindow->currentDataSet().keptOpen(int(handle));
    }
    logger->log("<< VolumeInfoWidget closeEvent", KRV::Debug, KRV::MethodControl);
}

bool VolumeInfoWidget::maybeSave()
{
    if (!dataHandler->isUnsaved(handle))
        return true;
    // Several data sets may wait to be closed: the question names the one it is about, and opens
    // over its window.
    const QMessageBox::StandardButton answer = prompt::question(
        this, "This data set has not been saved yet",
        QStringLiteral("Data set %1\n\nDo you want to save your changes?").arg(windowTitle()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer != QMessageBox::Save)
        return true;
    const QString folder = QFileInfo(dataHandler->getFileName(int(handle))).filePath();
    const QString name = askMRCFileNameToSave(this, folder);
    if (name.isEmpty())
        return false;
    // A failed save keeps the window and with it the only copy of the data set.
    return appInterface && appInterface->SaveMRCFile(int(handle), name);
}

void VolumeInfoWidget::focusInEvent(QFocusEvent* event)
{
    // Qt hands the focus on by itself when the window holding it goes or a dock is hidden: the
    // focus alone says nothing of the user's choice, the frame's activation does.
    logger->log("focusInEvent handle:" + numberToString(handle), KRV::Debug, KRV::MethodControl);
    QWidget::focusInEvent(event);
    handOnToCurrent(event->reason());
}

void VolumeInfoWidget::handOnToCurrent(Qt::FocusReason reason)
{
    // Tab stays within an information window once it is in one (its frame is a window of its own
    // to Qt), so it reaches a frame or its window only from outside the data inspector, before the
    // frame is active; Ctrl+Tab activates the frame first. Handed on before the frames hear of the
    // focus, the frame of this window is not activated on the way.
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return;
    const auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame || (frame->windowState() & Qt::WindowActive))
        return;
    const int current = mainWindow ? mainWindow->currentDataSet().handle() : -1;
    UiInstanceHandler* hub = mainWindow ? mainWindow->windowHub() : nullptr;
    if (current < 0 || current == int(handle) || !hub)
        return;
    if (VolumeInfoWidget* chosen = hub->getInfoWidgetReference(unsigned(current)))
        chosen->setFocus(reason);
}

bool VolumeInfoWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ParentAboutToChange) {
        disconnect(frameActivation);
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            frameActivation = connect(frame, &QMdiSubWindow::windowStateChanged, this,
                                      &VolumeInfoWidget::frameStateChanged);
            frame->installEventFilter(this);
        }
    }
    return QWidget::event(event);
}

bool VolumeInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::FocusIn) {
        handOnToCurrent(static_cast<QFocusEvent*>(event)->reason());
    } else if (watched == parentWidget() && event->type() == QEvent::MouseButtonRelease && mainWindow) {
        // A release in this window reaches the frame too when nothing in it takes the release.
        mainWindow->currentDataSet().released(int(handle),
                                              geometry().contains(static_cast<QMouseEvent*>(event)->pos()));
    }
    return QWidget::eventFilter(watched, event);
}

void VolumeInfoWidget::frameStateChanged(Qt::WindowStates before, Qt::WindowStates now)
{
    if ((before & Qt::WindowActive) || !(now & Qt::WindowActive))
        return;
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame || !mainWindow)
        return;
    CurrentDataSetOwner& owner = mainWindow->currentDataSet();
    // A press activates the frame before the frame hears of it.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        owner.pressed(int(handle));
    else
        owner.activated(int(handle));
}

void VolumeInfoWidget::useRedOnGrey(int grey)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(255, 0, 0));
    colours.setColor(QPalette::Window, QColor(grey, grey, grey));
    setPalette(colours);
    setAutoFillBackground(true);
}

void VolumeInfoWidget::hide() { close(); }

void VolumeInfoWidget::MarkVolume(bool checked) { dataHandler->setMarked(handle, checked); }

void VolumeInfoWidget::ButtonPressed()
{
    std::cout << "Button pressed\n";
    std::cout << "The button has no implementation at the moment.\n";
    prompt::information(this, "Button unused", "This button has no implementation at the moment.\n",
                        QMessageBox::Ok);
}

VolumeInfoWidget3d::VolumeInfoWidget3d(ShellView* mainWindow, unsigned int handle, MRCFileSaver* appInterface,
                                       QString fileName)
    : VolumeInfoWidget(mainWindow, handle, appInterface, fileName)
{
    int nx = 0, ny = 0, nz = 0;
    dataHandler->getDimensions(handle, &nx, &ny, &nz);
    const std::string size = numberToString(nx) + " x " + numberToString(ny) + " x " + numberToString(nz);
    addRow(11, "Volume :", tr(size.c_str()))->setFont(QFont("Arial", 11, 75));
    addSpacer(12);

    useRedOnGrey(185);
}

VolumeInfoWidget3d::~VolumeInfoWidget3d() = default;

VolumeInfoWidgetTilted::VolumeInfoWidgetTilted(ShellView* mainWindow, unsigned int handle,
                                               MRCFileSaver* appInterface, QString fileName)
    : VolumeInfoWidget(mainWindow, handle, appInterface, fileName)
{
    int nx = 0, ny = 0, nz = 0;
    dataHandler->getDimensions(handle, &nx, &ny, &nz);
    const TyxMRCData* data = dataHandler->getVolumeByHandle(int(handle));
    const std::string imageSize = numberToString(nx) + " x " + numberToString(ny);
    const std::string range = data ? tiltRangeText(data->header) : std::string();
    addRow(11, "Image size:", tr(imageSize.c_str()));
    addRow(12, "Image count:", tr(numberToString(nz).c_str()));
    addRow(13, "Tilt range:", tr(range.c_str()));
    addSpacer(14);

    useRedOnGrey(227);
}

VolumeInfoWidgetTilted::~VolumeInfoWidgetTilted() = default;
