// The main window's analysis, viewer and test commands, the logging options and the About box.
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

#include <filesystem>
#include <iostream>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "shell/AboutDialog.h"
#include "shell/AnalysisServices.h"
#include "shell/AppInterface.h"
#include "shell/DialogFolder.h"
#include "shell/LoggingOptionsWidget.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/MemoryGuard.h"
#include "shell/Prompts.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"
#include "shell/WorkspaceWindow.h"

namespace {

// Keeps the test volume as long as the window that shows it: the window only reads it.
class OwnedTestVolume : public QObject {
public:
    // The window becomes the QObject parent, so Qt deletes this object, and with it the volume,
    // when the window is destroyed. The pointer passed in must therefore not be deleted anywhere
    // else.
    OwnedTestVolume(TyxMRCData* data, QObject* window) : QObject(window), data(data)
    {
        setObjectName(QStringLiteral("Test3DView volume"));
    }
    std::unique_ptr<TyxMRCData> data;
};

// Meant for integer types, where min() is the lowest value; for a floating type it would be the
// smallest positive normal one. The unary plus promotes narrow types, so a char type would print
// as a number and not as a character.
template <class T>
void printRange(const char* name)
{
    std::cout << name << +std::numeric_limits<T>::min() << "  " << +std::numeric_limits<T>::max() << std::endl;
}

}  // namespace

// The widths depend on the platform: long has 32 bits on 64-bit Windows and 64 bits on 64-bit
// Linux, so the long and ulong lines can differ between builds. A 16-bit short gives -32768 and
// 32767.
void MainWindow::checkDataTypes()
{
    std::cout << "######### checkDataTypes ############" << std::endl;
    printRange<short>("short: ");
    printRange<unsigned short>("ushort: ");
    printRange<int>("int: ");
    printRange<unsigned int>("uint: ");
    printRange<long>("long: ");
    printRange<unsigned long>("ulong: ");
    std::cout << std::string(36, '#') << std::endl;
}

void MainWindow::openCellDetectParameterWidget()
{
    const std::optional<int> handle = dataSetForCommand("Cell detection parameters", WithoutDataSet::Explained);
    if (!handle)
        return;
    AnalysisServices* services = AnalysisServices::installed();
    if (!services)
        return;
    // The unique_ptr deletes the dialog when this method returns. QObject's destructor also takes
    // it off its parent's child list, so a parent does not delete it a second time.
    std::unique_ptr<QDialog> dialog(
        services->createDetectCellParameterWidget(this, dataHandler->getParameter(unsigned(*handle))));
    if (!dialog)
        return;
    const int result = prompt::exec(*dialog);
    logger->log(result == QDialog::Accepted ? "DetectCellParameter Dialog accepted."
                                            : "DetectCellParameter Dialog rejected.",
                KRV::Normal, KRV::Information);
}

// Works without a current data set, since the volume is generated here. Until release() the
// unique_ptr owns it, so the early return for a missing window frees it.
void MainWindow::Test3DView()
{
    logger->log("Test3DView: open Axis3DViewer ...", KRV::Normal, KRV::Information);
    ViewerServices* viewers = ViewerServices::installed();
    if (!viewers)
        return;
    TyxMRCFileHandler files;
    std::unique_ptr<TyxMRCData> data(files.createTestDummyMRCFile());
    if (!data) {
        logger->log("Test3DView: no test volume", KRV::Error, KRV::Information);
        return;
    }
    ViewerServices::AxisWindow* window = viewers->createAxisWindow(1.0, workspace, QStringLiteral("Test"));
    if (!window)
        return;
    // The view is filled while data still owns the volume; after release() data is null and must
    // not be dereferenced.
    window->updateView(*data);
    // No registry place and no hub hold this window; the volume goes with it.
    new OwnedTestVolume(data.release(), window->widget());
    showInWorkspace(workspace, window->widget());
}

// Each cell that is used gives 11 x 11 x 11 = 1331 points, with indices from -5 to 5 along each
// base vector, so the list ends up with 0, 1331 or 2662 entries. The origin is among them, once
// for each cell used.
void MainWindow::gridPointsAsReflectionsPressed()
{
    const std::optional<int> current = dataSetForCommand("grid points as reflections", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    logger->log("Create reflections out of grid points...", KRV::Normal, KRV::Information);
    auto reflections = std::make_unique<ReflexVector>();
    for (int cellNumber = 0; cellNumber < 2; ++cellNumber) {
        const UnitCell* cell = dataHandler->getCell(handle, cellNumber);
        // A missing cell, or one that reports itself as standard, adds no points, and the loop
        // goes on with the next number.
        if (!cell || cell->isStandartCell())
            continue;
        double a[3], b[3], c[3];
        cell->getBase(a, b, c);
        for (int i = -5; i <= 5; ++i)
            for (int j = -5; j <= 5; ++j)
                for (int k = -5; k <= 5; ++k) {
                    double point[3];
                    // With a = (2,0,0), b = (0,3,0), c = (0,0,4) and i, j, k = 1, -1, 2 the point
                    // is (2, -3, 8).
                    for (int d = 0; d < 3; ++d)
                        point[d] = i * a[d] + j * b[d] + k * c[d];
                    reflections->push_back(new Reflex(point));
                }
    }
    // After release() this method no longer frees the list. The loaded flag is set only once the
    // list is in place.
    dataHandler->setReflections(unsigned(handle), reflections.release());
    logger->log("...finished.", KRV::Normal, KRV::Information);
    dataHandler->getParameter(unsigned(handle))->setLoadedReflections(true);
}

// Runs in two stages: first the transform maxima along the reciprocal vectors of the present cell
// 0, then a cell search on the same reflections. The found cell goes through its normalised
// reciprocal into a new cell, which is written to a file and set as cell 0.
void MainWindow::privateButtonPressed()
{
    const std::optional<int> current = dataSetForCommand("format C:", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    // Every data set the registry holds has its cell 0.
    UnitCell* cell0 = dataHandler->getCell(handle, 0);
    AnalysisServices* services = AnalysisServices::installed();
    if (!services)
        return;

    double a[3], b[3], c[3];
    {
        // The block frees this cell as soon as its vectors are copied out; the name is used again
        // below for the reciprocal of the found cell.
        std::unique_ptr<UnitCell> reciprocal(cell0->getReciprocalCell());
        reciprocal->getBase(a, b, c);
    }
    CellFrame::exchangeXY(a, b, c);

    // Leaving here, with no reflections to transform, keeps cell 0 as it was and writes no output.
    ReflexVector* reflections = dataHandler->getReflections(unsigned(handle));
    if (!reflections || reflections->empty())
        return;

    // The spectra and histograms stay beside the data set: the working directory is removed at exit.
    const std::string folder = productFolderFor(dataHandler->getFileName(handle));
    const auto inFolder = [&folder](const char* name) { return (std::filesystem::path(folder) / name).string(); };
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // The three calls differ only in direction and output name, so their maxima can be compared.
    const double maxA = services->fftMaximumAlongDirection(reflections, a, 1.0, 2, true, inFolder("fft_old_a"), 1.0);
    const double maxB = services->fftMaximumAlongDirection(reflections, b, 1.0, 2, true, inFolder("fft_old_b"), 1.0);
    const double maxC = services->fftMaximumAlongDirection(reflections, c, 1.0, 2, true, inFolder("fft_old_c"), 1.0);
    stream << "Max in a: " << maxA << std::endl << "Max in b: " << maxB << std::endl << "Max in c: " << maxC
           << std::endl;
    logger->log(stream.str(), KRV::Normal, KRV::Information);

    const double zero[3] = {0.0, 0.0, 0.0};
    // Starts with three zero vectors and the pixel size of the data set. The search gets its
    // address and fills it in, so it must run before the prints and the reciprocal below.
    UnitCell found(zero, zero, zero, double(dataHandler->getPixelSize(handle)), false, true, LATTICE::aP);
    stream.clear();
    stream << " " << std::endl << "CELL-TEST " << std::endl;
    logger->log(stream.str(), KRV::Normal, KRV::Information);

    services->fftFindCell(reflections, &found, 1.0,
                          dataHandler->getParameter(unsigned(handle))->getWhichReflectionMiddleShouldUsed(), folder);
    found.printOrientationMatrix();
    found.printMetricTensor();
    found.printParameter();
    std::unique_ptr<UnitCell> reciprocal(found.getReciprocalCell());
    reciprocal->printOrientationMatrix();
    reciprocal->printMetricTensor();
    reciprocal->printParameter();
    // Normalising has to come before getBase, because the new cell is built from the normalised
    // vectors. The prints on both sides show the cell before and after.
    reciprocal->normalize();
    reciprocal->printOrientationMatrix();
    reciprocal->printMetricTensor();
    reciprocal->printParameter();

    reciprocal->getBase(a, b, c);
    UnitCell result = CellFrame::cellFromDifferenceVectors(a, b, c, reciprocal->getPixelsize(), false, true);
    result.setBravaisType(LATTICE::aP);
    CellFileImportExport::writeCellFile_version_2("FFTcell.cell", &result);
    uiHandler->SetCell(unsigned(handle), 0, &result);

    stream.clear();
    stream << "CELL-TEST-ENDE " << std::endl << " " << std::endl;
    logger->log(stream.str(), KRV::Normal, KRV::Information);
}

// Nothing is applied here after the dialog closes; both outcomes are only logged, so changes to
// the settings are up to the dialog, which is given them.
void MainWindow::openLoggingOptionsWidget()
{
    LoggingOptionsWidget dialog(this, m_KRV3D_settings);
    const int result = prompt::exec(dialog);
    logger->log(result == QDialog::Accepted ? "Logging Options Dialog accepted." : "Logging Options Dialog rejected.",
                KRV::Normal, KRV::Information);
}

void MainWindow::about()
{
    AboutDialog dialog(nullptr);
    prompt::exec(dialog);
}

void MainWindow::View3DPressed()
{
    const std::optional<int> current = dataSetForCommand("3D Viewer", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    logger->log("open Axis3DViewer ...", KRV::Normal, KRV::Information);
    // The lambda captures locals by reference, so it must run before this method returns.
    runWithMemoryGuard(this, this,
                       QStringLiteral("Sorry, your system could not allocate enough memory.\n Please use 2D binning "
                                      "before working with 3D datasets."),
                       [&] { uiHandler->Open3DViewer(unsigned(handle), dataHandler->getCurrentVolumeName()); });
}

// Takes the same path as MaxOverlapSpheresPressed, but passes 1 where that one passes 2.
void MainWindow::MaxOverlapPressed()
{
    const std::optional<int> current = dataSetForCommand("Max Overlap", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    std::cout << "Test" << std::endl;
    appInterface->MaxOverlap(handle, 1);
}

void MainWindow::MaxOverlapSpheresPressed()
{
    const std::optional<int> current = dataSetForCommand("Max Overlap Spheres", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    std::cout << "Test" << std::endl;
    appInterface->MaxOverlap(handle, 2);
}
