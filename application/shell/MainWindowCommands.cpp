// The main window's image, reconstruction, reflection-search and tilt-axis commands.
#include <QAction>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include <iostream>
#include <sstream>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/mrcH.h"
#include "shell/AnalysisServices.h"
#include "shell/AppInterface.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/MemoryGuard.h"
#include "shell/Prompts.h"
#include "shell/ShowOnTop.h"
#include "shell/UiInstanceHandler.h"

namespace {

// These texts are handed to runWithMemoryGuard for its message; they differ in the step before
// which 2D binning is advised, and this one gives no advice.
const QString kMemoryText = QStringLiteral("Sorry, your system could not allocate enough memory.\n");
const QString kMemoryTextBackground =
    QStringLiteral("Sorry, your system could not allocate enough memory.\nPlease use 2D binning before going on.");
const QString kMemoryTextCentering = QStringLiteral(
    "Sorry, your system could not allocate enough memory.\n Please use 2D binning before pattern centering.");
const QString kMemoryTextInterpolation = QStringLiteral(
    "Sorry, your system could not allocate enough memory.\nPlease use 2D binning before 3D reconstruction.");
const QString kMemoryTextTiltAxis = QStringLiteral(
    "Sorry, your system could not allocate enough memory.\n Please use 2D binning before image rotation.");

// The float as the standard stream writes it by default: at most six significant digits.
std::string streamText(float value)
{
    std::ostringstream text;
    // The classic locale keeps the decimal point whatever the global locale is, so 12.345678 gives
    // "12.3457" and -1 gives "-1".
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

}  // namespace

// Call this once, after the actions have been created: a second call would make each trigger run
// its slot twice, and connecting a null action only gives a warning and leaves the command dead.
void MainWindow::connectImageAndAnalysisCommands()
{
    connect(rebinAct, &QAction::triggered, this, &MainWindow::RebinningCCDlikePressed);
    connect(downsampleAct, &QAction::triggered, this, &MainWindow::DownsamplePressed);
    connect(substractBackgroundAct, &QAction::triggered, this, &MainWindow::SubstractBackgroundPressed);
    connect(centeringAct, &QAction::triggered, this, &MainWindow::ImageCenteringPressed);
    connect(tiltAxisAct, &QAction::triggered, this, &MainWindow::RotateToTiltAxisPressed);
    connect(interpolateAct, &QAction::triggered, this, &MainWindow::InterpolatePressed);
    connect(peakSearchAct, &QAction::triggered, this, &MainWindow::SearchReflexesPressed);
    connect(peakSearch2dAct, &QAction::triggered, this, &MainWindow::reflexSearch3d);
    connect(smoothAct, &QAction::triggered, this, &MainWindow::SmoothPressed);
    connect(hotSpotFilterAct, &QAction::triggered, this, &MainWindow::HotSpotFilterPressed);
    connect(findReflectionsVyqAct, &QAction::triggered, this, &MainWindow::SearchReflexesPressedTestVyq);
}

// The gate the commands pass before they work. It returns the current handle, -1 for a command
// that may run without a data set, or nullopt when the command must stop; by then the user has
// been told, except in the Silent case with no data set. Callers must therefore tell -1 from
// nullopt.
std::optional<int> MainWindow::dataSetForCommand(const char* command, WithoutDataSet without, int kind)
{
    const int current = dataHandler->getCurrentHandle();
    // A handle whose volume is gone counts as no data set, so a handle returned further down has a
    // volume behind it. The sign is tested first, which also keeps a negative handle from the
    // unsigned cast below.
    if (current < 0 || !dataHandler->getVolumeByHandle(current)) {
        switch (without) {
        case WithoutDataSet::Warned:
            logger->log("No data set open. Please load data set first.", KRV::Warning, KRV::Information);
            return std::nullopt;
        case WithoutDataSet::WarnedNoCurrent:
            logger->log("no current dataset available", KRV::Warning, KRV::Information);
            return std::nullopt;
        case WithoutDataSet::Explained:
            prompt::information(this, QStringLiteral("option disabled"),
                                QStringLiteral("The cell detection parameters only are useful in combination with "
                                               "an active dataset.\n"),
                                QMessageBox::Ok);
            return std::nullopt;
        case WithoutDataSet::Silent: return std::nullopt;
        // The kind is not checked on this path: with nothing open, a command that asks for a tilt
        // series still goes on with -1, and the call it makes has to deal with that.
        case WithoutDataSet::RunsOnNone: return -1;
        }
        // Each case above returns; this is reached only by a value that matches none of them.
        return std::nullopt;
    }
    const int actual = dataHandler->getType(unsigned(current));
    if (kind == kAnyKind || actual == kind)
        return current;
    // A command run on the other kind would stamp its result with the wrong kind or search a
    // series as if it were a volume.
    const auto kindName = [](int t) {
        return t == mrcH::TILT_SERIES ? QStringLiteral("a tilt series")
                                      : t == mrcH::MRCVOLUME ? QStringLiteral("a volume") : QStringLiteral("neither");
    };
    // The four values are put in by one arg() call, so a data set name that itself contains "%1"
    // is not replaced again. For "Smooth" on a volume named x the text begins: "Smooth" works on a
    // tilt series, but the current data set x is a volume.
    const QString text = QStringLiteral("\"%1\" works on %2, but the current data set %3 is %4.\n\n"
                                        "Make %2 current first (click its window in the Data Inspector).")
                             .arg(QString::fromLatin1(command), kindName(kind), dataHandler->getCurrentVolumeName(),
                                  kindName(actual));
    logger->log(text.toStdString(), KRV::Normal, KRV::Information);
    // A wrong kind is explained in a box whatever mode the caller chose, even Silent; the mode
    // only governs the case without a data set.
    prompt::information(this, QStringLiteral("Attention"), text, QMessageBox::Ok);
    return std::nullopt;
}

void MainWindow::RebinningCCDlikePressed()
{
    // The result starts as a failure, so a call cut short by a memory error, before it can assign
    // a value, is still logged as failed.
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryText, [&] { result = appInterface->Rebin(); });
    if (result < 0)
        logger->log("ERROR: RebinImageStack failed!!", KRV::Warning, KRV::Information);
    // -3 is below zero too, so a 3D volume gives both the log line and this box, while -1 gives
    // the log line alone.
    if (result == -3)
        prompt::information(this, QStringLiteral("Attention"),
                            QStringLiteral("Rebinning process on 3D volumes not supported yet.\n\nPlease rebin the "
                                           "image stack before 3D interpolation.\n"),
                            QMessageBox::Ok);
}

// Follows RebinningCCDlikePressed step by step, including the start value of -1 and the special
// meaning of -3, so a change to the result codes has to be made in both.
void MainWindow::DownsamplePressed()
{
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryText, [&] { result = appInterface->Downsample(); });
    if (result < 0)
        logger->log("ERROR: DownsampleImageStack failed!!", KRV::Warning, KRV::Information);
    if (result == -3)
        prompt::information(this, QStringLiteral("Attention"),
                            QStringLiteral("Downsample process on 3D volumes not supported yet.\n\nPlease downsample "
                                           "the image stack before 3D interpolation.\n"),
                            QMessageBox::Ok);
}

void MainWindow::HotSpotFilterPressed()
{
    int result = -1;
    // The facade logs its own failures; after a memory failure nothing follows the box.
    if (!runWithMemoryGuard(this, this, kMemoryText, [&] { result = appInterface->HotSpotFilter(); }))
        return;
    if (result == -3)
        prompt::information(this, QStringLiteral("Attention"),
                            QStringLiteral("HotSpot filter process on 3D volumes not supported."), QMessageBox::Ok);
}

// Two boxes come before any work: a notice that can only be acknowledged, then a question. The
// data set is checked ahead of both, so nobody answers them only to be refused, and the handle
// found there is the one used afterwards.
void MainWindow::SubstractBackgroundPressed()
{
    const std::optional<int> handle =
        dataSetForCommand("Substract Background", WithoutDataSet::RunsOnNone, mrcH::TILT_SERIES);
    if (!handle)
        return;
    const QString title = QStringLiteral("Substract Background");
    prompt::information(this, title,
                        QStringLiteral("Attention!!\n\nActually the 'subtract background' process is quite slow \nand "
                                       "incorrect, since the morphologic open method operates\non 8 bit data and not "
                                       "on 16 bit!\n"),
                        QMessageBox::Ok);
    // No is the default button, so pressing Enter does not start the correction; any answer other
    // than Yes ends the command.
    const QMessageBox::StandardButton answer =
        prompt::question(this, title,
                         QStringLiteral("Start background correction?\nOnly go on if you want to test these "
                                        "function.\n"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryTextBackground, [&] {
        result = appInterface->SubstractBackground(*handle, QFileInfo(dataHandler->getFileName(*handle)), true);
    });
    if (result < 0)
        logger->log("ERROR: SubstractBackground failed!!", KRV::Warning, KRV::Information);
}

// With no data set open the handle is -1 and the call is still made; a negative result, or a
// memory failure that leaves -1 in place, is then logged. Only an open data set that is not a tilt
// series stops the command early.
void MainWindow::SmoothPressed()
{
    const std::optional<int> handle = dataSetForCommand("Smooth", WithoutDataSet::RunsOnNone, mrcH::TILT_SERIES);
    if (!handle)
        return;
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryText, [&] {
        result = appInterface->Smooth(*handle, QFileInfo(dataHandler->getFileName(*handle)), true);
    });
    if (result < 0)
        logger->log("ERROR: smooth failed!!", KRV::Warning, KRV::Information);
}

void MainWindow::ImageCenteringPressed()
{
    const std::optional<int> handle =
        dataSetForCommand("Pattern centering", WithoutDataSet::RunsOnNone, mrcH::TILT_SERIES);
    if (!handle)
        return;
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryTextCentering, [&] {
        result = appInterface->CenterShift(*handle, QFileInfo(dataHandler->getFileName(*handle)), true);
    });
    // Unlike the neighbouring commands, this failure goes to standard output and not to the
    // logger.
    if (result < 0)
        std::cout << "ERROR: CenterShift failed!! \n" << std::flush;
}

void MainWindow::InterpolatePressed()
{
    const std::optional<int> handle =
        dataSetForCommand("3D interpolation", WithoutDataSet::RunsOnNone, mrcH::TILT_SERIES);
    if (!handle)
        return;
    logger->log("Interpolate2Volume process started ...", KRV::Normal, KRV::Information);
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryTextInterpolation, [&] {
        result = appInterface->InterpolateVolume(*handle, QFileInfo(dataHandler->getFileName(*handle)));
    });
    // -2: the reconstruction itself failed, and the facade has said so.
    if (result == -1)
        logger->log("ERROR: Interpolate2Volume failed!!", KRV::Warning, KRV::Information);
}

// The overloads without a handle look up the current data set at the time of the call; those with
// a handle stay with the one given, even if another data set has become current since.
void MainWindow::rotateToTiltAxis(double angle)
{
    // The dereference needs RunsOnNone and no particular kind: that pair gives either the current
    // handle or -1, never nullopt. Asking for a kind here would make an empty result possible.
    rotateToTiltAxis(*dataSetForCommand("Rotate to tilt axis", WithoutDataSet::RunsOnNone), angle);
}

float MainWindow::searchTiltAxisManual(double startAngle, double endAngle, double stepSize)
{
    return searchTiltAxisManual(*dataSetForCommand("Search tilt axis", WithoutDataSet::RunsOnNone), startAngle,
                                endAngle, stepSize);
}

float MainWindow::searchTiltAxisAutomated(double accuracy, bool in2D)
{
    return searchTiltAxisAutomated(*dataSetForCommand("Search tilt axis", WithoutDataSet::RunsOnNone), accuracy,
                                   in2D);
}

// A handle of -1 stands for no data set and is skipped; cast to a 32-bit unsigned it would become
// 4294967295 and be taken for a real handle. The window then stays with whatever owner it already
// has.
void MainWindow::keepWithDataSet(int handle, QWidget* window)
{
    if (handle >= 0)
        uiHandler->adoptWindow(unsigned(handle), window);
}

void MainWindow::makeCurrent(int handle)
{
    currentDataSet().choose(handle);
}

// The work behind the overload without a handle. The angle is passed on unchanged, and a failure
// is only printed, as the method returns nothing to its caller.
void MainWindow::rotateToTiltAxis(int handle, double angle)
{
    logger->log("Rotation process started ...", KRV::Normal, KRV::Information);
    int result = -1;
    runWithMemoryGuard(this, this, kMemoryTextTiltAxis, [&] {
        result = appInterface->RotateToTiltAxis(handle, QFileInfo(dataHandler->getFileName(handle)), true, angle);
    });
    if (result < 0)
        std::cout << "ERROR: RotateToTiltAxis failed!! \n" << std::flush;
}

// Both searches return the angle to the caller and also log it. If memory runs out the value stays
// at -1, so the log line and the return value then show -1 and not a found angle.
float MainWindow::searchTiltAxisManual(int handle, double startAngle, double endAngle, double stepSize)
{
    logger->log("search tilt rotation process started ...", KRV::Normal, KRV::Information);
    float result = -1.0f;
    runWithMemoryGuard(this, this, kMemoryTextTiltAxis, [&] {
        result = appInterface->SearchTiltAxisManual(handle, QFileInfo(dataHandler->getFileName(handle)), startAngle,
                                                    endAngle, stepSize);
    });
    logger->log("Best tilt axis angle found is: " + streamText(result), KRV::Normal, KRV::Information);
    return result;
}

// Differs from the manual search only in the call it makes: an accuracy and the in2D choice take
// the place of the start, end and step values.
float MainWindow::searchTiltAxisAutomated(int handle, double accuracy, bool in2D)
{
    logger->log("search tilt rotation process started ...", KRV::Normal, KRV::Information);
    float result = -1.0f;
    runWithMemoryGuard(this, this, kMemoryTextTiltAxis, [&] {
        result = appInterface->SearchTiltAxisAutomated(handle, QFileInfo(dataHandler->getFileName(handle)), accuracy,
                                                       in2D);
    });
    logger->log("Best tilt axis angle found is: " + streamText(result), KRV::Normal, KRV::Information);
    return result;
}

void MainWindow::SearchTiltAxisDone(float result)
{
    // Only an exact zero (of either sign) counts as failed.
    if (result == 0.0f) {
        logger->log("ERROR: search tilt axis process failed or was canceled!!", KRV::Debug, KRV::Information);
        prompt::information(this, QStringLiteral("search tilt axis"),
                            QStringLiteral("search tilt axis process failed or was canceled.\n"), QMessageBox::Ok);
    } else {
        std::cout << "search tilt axis done()" << std::endl;
    }
    // Runs after both outcomes, so the progress dialog also goes away when the search failed; in
    // that case the message box has been closed first.
    hideProgressDialog();
}

void MainWindow::RotateToTiltAxisPressed()
{
    // The kind is checked first: the refusal is the shell's, whatever front end is installed.
    const std::optional<int> handle =
        dataSetForCommand("Refine Tilt Axis", WithoutDataSet::Silent, mrcH::TILT_SERIES);
    if (!handle)
        return;
    AnalysisServices* services = AnalysisServices::installed();
    if (!services)
        return;
    // The volume pointer needs no test here, because dataSetForCommand only returns a handle for
    // this mode after finding its volume.
    const float angle = dataHandler->getVolumeByHandle(*handle)->header.tiltaxis[0];
    logger->log("RotateTiltAxisWidget erzeugen ...", KRV::Debug, KRV::Information);
    QWidget* dialog = services->createRotateTiltAxisWidget(this, *handle, angle);
    if (!dialog)
        return;
    // A window of its own that goes when it is closed, or at the latest with its data set.
    dialog->setParent(this, dialog->windowFlags() | Qt::Window);
    // From here on closing the window deletes it, so the pointer must not be kept beyond this
    // method.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    uiHandler->adoptWindow(unsigned(*handle), dialog);
    // Showing comes last because QWidget::setParent hides the widget, even if it was visible
    // before.
    showOnTop(dialog);
}

// Asks for a volume, whereas reflexSearch3d asks for a tilt series; with either one open, one of
// the two commands is refused with an explanation.
void MainWindow::SearchReflexesPressed()
{
    const std::optional<int> handle = dataSetForCommand("Peak search", WithoutDataSet::RunsOnNone, mrcH::MRCVOLUME);
    if (!handle)
        return;
    runWithMemoryGuard(this, this, kMemoryText, [&] { appInterface->SearchReflexes(*handle, true); });
}

// Despite its name this is the slot of peakSearch2dAct and works on a tilt series. It only opens
// the search tool for the handle, without the memory guard.
void MainWindow::reflexSearch3d()
{
    const std::optional<int> handle =
        dataSetForCommand("2D Peak Search", WithoutDataSet::RunsOnNone, mrcH::TILT_SERIES);
    if (!handle)
        return;
    appInterface->OpenPeakSearchTool(*handle);
}

// Takes the same kind of data as SearchReflexesPressed but calls a separate search, and does so
// without the memory guard, so an allocation failure gets no message box here.
void MainWindow::SearchReflexesPressedTestVyq()
{
    const std::optional<int> handle =
        dataSetForCommand("Find Reflections Vyq", WithoutDataSet::RunsOnNone, mrcH::MRCVOLUME);
    if (!handle)
        return;
    appInterface->SearchReflexesTest(*handle);
}
