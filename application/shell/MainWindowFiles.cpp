// The main window's file commands: MRC file, cell files, peak files, difference vectors.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <locale>
#include <memory>
#include <sstream>

#include "krvcore/cell/CellFileImportExport.h"
#include "krvcore/cell/CellFrame.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/BasicMath.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/PeakFileImportExport.h"
#include "shell/AppInterface.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/Prompts.h"
#include "shell/ProgressHider.h"
#include "shell/UiInstanceHandler.h"

namespace {

// A cell file without its lattice: the vectors alone cannot tell a conventional cell of a centred
// lattice from a primitive cell, and indexing it as primitive gives indices the lattice forbids.
const char kLatticeNotKnown[] =
    "The lattice type of the loaded cell is not known (the cell file does not name it): the cell is taken as "
    "primitive (aP). To choose the lattice type, choose \"conventional setting\" (menu \"Tools\", \"analysis\") in "
    "the Difference Vector Space Viewer, which shows the data set's cell once \"Cell determination\" (menu "
    "\"3D functions\") has run, select the line of the lattice in the List of conventional cells and press "
    "\"Sent to 3D Viewer\".";

std::string vectorLine(const char* name, const double* v)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << name << v[0] << "  " << v[1] << "  " << v[2] << "\n";
    return line.str();
}

// The version a cell-file filter names, 0 when it names none.
int cellFileVersionOfFilter(const QString& filter)
{
    if (filter.contains(QStringLiteral("version 1"), Qt::CaseInsensitive))
        return 1;
    if (filter.contains(QStringLiteral("version 2"), Qt::CaseInsensitive))
        return 2;
    return 0;
}

// Of the base among the reflections, where its sign tells the hand (UnitCell::isRightHanded): the
// stored base holds x and y exchanged, a mirror that turns the sign.
std::string determinantLine(const double* a, const double* b, const double* c)
{
    double x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]}, z[3] = {c[0], c[1], c[2]};
    CellFrame::exchangeXY(x, y, z);
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << "Determinat: " << BasicMath::Determinant(x, y, z) << "\n";
    return line.str();
}

}  // namespace

void MainWindow::connectFileAndAnalysisActions()
{
    connect(saveAct, &QAction::triggered, this, &MainWindow::SavePressed);
    connect(openCellAct, &QAction::triggered, this, &MainWindow::LoadCellParametersPressed);
    connect(saveCellAct, &QAction::triggered, this, &MainWindow::SaveCellParametersPressed);
    connect(saveReflectionsAct, &QAction::triggered, this, &MainWindow::saveReflections);
    connect(saveIndicatedReflectionsAct, &QAction::triggered, this, &MainWindow::saveIndicatedReflections);
    connect(loadReflectionsAct, &QAction::triggered, this, &MainWindow::loadReflections);
    connect(saveDiffVectorsAct, &QAction::triggered, this, &MainWindow::saveDiffVectors);
    connect(loadDiffVectorsAct, &QAction::triggered, this, &MainWindow::loadDiffVectors);
    connect(cellDeterminationAct, &QAction::triggered, this, &MainWindow::CalculateCell);
    connect(findCellAct, &QAction::triggered, this, &MainWindow::CalculateCell);
    connect(peakIntegrationAct, &QAction::triggered, this, &MainWindow::IndicateReflexesPressed);
    connect(view3DAct, &QAction::triggered, this, &MainWindow::View3DPressed);
    connect(maxOverlapAct, &QAction::triggered, this, &MainWindow::MaxOverlapPressed);
    connect(maxOverlapSpheresAct, &QAction::triggered, this, &MainWindow::MaxOverlapSpheresPressed);
    connect(cellParameterOptionsAct, &QAction::triggered, this, &MainWindow::openCellDetectParameterWidget);
    connect(test3DViewAct, &QAction::triggered, this, &MainWindow::Test3DView);
    connect(gridPointsAct, &QAction::triggered, this, &MainWindow::gridPointsAsReflectionsPressed);
    connect(formatCAct, &QAction::triggered, this, &MainWindow::privateButtonPressed);
    connect(loggingOptionsAct, &QAction::triggered, this, &MainWindow::openLoggingOptionsWidget);
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::SavePressed()
{
    const std::optional<int> current = dataSetForCommand("Save MRC file", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    const QString proposal = dialogStartPath(QFileInfo(dataHandler->getFileName(handle)).filePath());
    const QString fileName = askMRCFileNameToSave(this, proposal);
    if (fileName.isEmpty()) {
        logger->log("save MRC file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    ProgressHider hider(this);
    appInterface->SaveMRCFile(handle, fileName);
}

bool MainWindow::loadCellInto(int handle, const QString& fileName, int cellNumber)
{
    UnitCell* stored = dataHandler->getCell(handle, cellNumber);
    // The hub copies the cell into the registry; the stored one changes only through it. The file
    // gives the vectors and, when it names it, the lattice: a conventional cell of a centred lattice
    // comes back with its centring, and the indexing searches it in its primitive cell again.
    std::unique_ptr<UnitCell> cell(stored ? new UnitCell(*stored) : nullptr);
    bool latticeNamed = false;
    const bool loaded = cell && CellFileImportExport::loadCellFile(QFile::encodeName(fileName).toStdString(), cell.get(),
                                                                   double(dataHandler->getPixelSize(handle)),
                                                                   &latticeNamed);
    if (!loaded) {
        logger->log("ERROR: MainWindow::LoadCellParametersPressed failed!!!", KRV::Warning, KRV::Information);
        prompt::critical(this, QStringLiteral("load cell parameters from file"),
                         QStringLiteral("MainWindow::LoadCellParametersPressed failed!!!\n"), QMessageBox::Ok);
        return false;
    }
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    logger->log(vectorLine("a ", a) + vectorLine("b ", b) + vectorLine("c ", c) + determinantLine(a, b, c),
                KRV::Normal, KRV::Information);
    if (!latticeNamed)
        logger->log(kLatticeNotKnown, KRV::Warning, KRV::Information);
    uiHandler->SetCell(unsigned(handle), cellNumber, cell.get());
    return true;
}

void MainWindow::LoadCellParametersPressed()
{
    const std::optional<int> handle = dataSetForCommand("Load CELL file", WithoutDataSet::Warned);
    if (!handle)
        return;
    // Both extensions the save dialog offers.
    QString fileName = prompt::getOpenFileName(this, QStringLiteral("Open CELL file"), dialogStartFolder(),
                                               QStringLiteral("cell file (*.cell *.cellV1)"));
    if (fileName.isEmpty()) {
        logger->log("open cell file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    logger->log("Load Cell file", KRV::Debug, KRV::Information);
    if (!loadCellInto(*handle, fileName, 0))
        return;

    // A second cell can be loaded into every data set, whatever its cell 1 holds now; No is the
    // default, so that Return does not ask for a file nobody meant to open.
    if (prompt::warning(this, QStringLiteral("Second cell necessary?."),
                        QStringLiteral("Do you want to LOAD a second Cell set?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                        QMessageBox::No) != QMessageBox::Yes)
        return;
    fileName = prompt::getOpenFileName(this, QStringLiteral("Open CELL file"), dialogStartFolder(),
                                       QStringLiteral("cell binary file (*.cell *.cellV1)"));
    if (fileName.isEmpty()) {
        logger->log("open cell file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    logger->log("Load Cell file", KRV::Normal, KRV::Information);
    loadCellInto(*handle, fileName, 1);
}

bool MainWindow::hasSecondCell(int handle) const
{
    // A volume opened again takes both cells from its header, so a second cell equal to the first
    // is that copy, not a cell the user made.
    const UnitCell* first = dataHandler->getCell(handle, 0);
    const UnitCell* second = dataHandler->getCell(handle, 1);
    if (!second || second->isStandartCell())
        return false;
    if (!first)
        return true;
    double a0[3], b0[3], c0[3], a1[3], b1[3], c1[3];
    first->getBase(a0, b0, c0);
    second->getBase(a1, b1, c1);
    for (int i = 0; i < 3; ++i)
        if (a0[i] != a1[i] || b0[i] != b1[i] || c0[i] != c1[i])
            return true;
    return false;
}

bool MainWindow::saveCellAs(const QString& fileName, const QString& chosenFilter, UnitCell* cell)
{
    logger->log("Save Cell file", KRV::Normal, KRV::Information);
    // The file written keeps the name as the dialog returned it, blanks included.
    const std::string target = QFile::encodeName(fileName).toStdString();
    // ".cellV1" says the version itself; any other name (".cell", the extension of both versions,
    // or one the user chose freely) is written in the version of the filter the user chose, and in
    // version 2, the first filter's, when no filter was reported.
    const bool version1 = fileName.trimmed().endsWith(QStringLiteral(".cellV1"), Qt::CaseInsensitive) ||
                          cellFileVersionOfFilter(chosenFilter) == 1;
    const bool saved = version1 ? CellFileImportExport::writeCellFile_version_1(target, cell)
                                : CellFileImportExport::writeCellFile_version_2(target, cell);
    if (!saved) {
        logger->log("ERROR: MainWindow::SaveCellParametersPressed failed!!!", KRV::Warning, KRV::Information);
        prompt::critical(this, QStringLiteral("SAVE CELL parameters from file"),
                         QStringLiteral("MainWindow::SaveCellParametersPressed failed!!!\n"), QMessageBox::Ok);
        return false;
    }
    logger->log("Cell saved sucessfully to file!", KRV::Normal, KRV::Information);
    return true;
}

void MainWindow::SaveCellParametersPressed()
{
    const std::optional<int> current = dataSetForCommand("Save CELL file", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    // Every data set the registry holds has its cell 0.
    UnitCell* first = dataHandler->getCell(handle, 0);
    if (!first->isRightHanded())
        logger->log("The cell is not right-handed.", KRV::Warning, KRV::Information);
    // Proposed beside the data set under its name; a name typed without a suffix takes the chosen
    // filter's, as the cell would otherwise not be saved at all.
    const QString dataSetFile = dataHandler->getFileName(handle);
    QString filter;
    QString fileName = prompt::getSuffixedSaveFileName(
        this, QStringLiteral("Save main CELL file"),
        dialogStartPath(proposedFileNameFor(dataSetFile, QStringLiteral(".cell"), QStringLiteral("cellFile.cell"))),
        QStringLiteral("cell file - version 2 (*.cell);;cell binary file - version 1(*.cellV1)"), &filter);
    if (fileName.isEmpty()) {
        logger->log("save cell file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    if (!saveCellAs(fileName, filter, first))
        return;

    // Only a data set that holds a second cell is asked about it, and No is the default: Return
    // must not overwrite the file just saved with another cell.
    if (!hasSecondCell(handle) ||
        prompt::warning(this, QStringLiteral("Second cell availible."),
                        QStringLiteral("Do you want to save the second Cell set?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                        QMessageBox::No) != QMessageBox::Yes)
        return;
    // Not the first file's name: accepting the proposal must not overwrite the cell just saved.
    fileName = prompt::getSuffixedSaveFileName(
        this, QStringLiteral("Save SECOND CELL file"),
        dialogStartPath(proposedFileNameFor(dataSetFile, QStringLiteral("_2.cell"), QStringLiteral("cellFile_2.cell"))),
        QStringLiteral("cell version 1 - binary file (*.cell);;cell version 2 - text file (*.cell)"), &filter,
        // Both filters list ".cell", yet a name ending in ".cellV1" chooses version 1 (saveCellAs) and
        // is written as typed.
        {QStringLiteral(".cellV1")});
    if (fileName.isEmpty()) {
        logger->log("save cell second file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    saveCellAs(fileName, filter, dataHandler->getCell(handle, 1));
}

void MainWindow::writeReflections(bool onlyIndexed)
{
    const std::optional<int> current = dataSetForCommand("save reflections", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    TyxMRCData* data = dataHandler->getVolumeByHandle(handle);
    const QString proposal = dialogStartPath(
        proposedFileNameFor(dataHandler->getFileName(handle), QStringLiteral(".peaks"), QStringLiteral("peaksFile.peaks")));
    const QString filter = QStringLiteral("Peak file (*.peaks)");
    const QString fileName = prompt::getSuffixedSaveFileName(this, QStringLiteral("Save peak file"), proposal, filter);
    if (fileName.isEmpty()) {
        logger->log("save peak file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    logger->log("Save reflections...", KRV::Normal, KRV::Information);
    const bool written = PeakFileImportExport::writePeakFile_version_2(
        QFile::encodeName(fileName).toStdString(), dataHandler->getReflections(unsigned(handle)), 2, data->header.nx,
        data->header.ny, data->header.nz, 0.0, 0.0, double(dataHandler->getPixelSize(handle)), 0.0, 0.0, onlyIndexed);
    if (written)
        logger->log("...finished.", KRV::Normal, KRV::Information);
    else
        logger->log("Save reflections failed.", KRV::Error, KRV::Information);
}

void MainWindow::saveReflections()
{
    writeReflections(false);
}

void MainWindow::saveIndicatedReflections()
{
    writeReflections(true);
}

void MainWindow::loadReflections()
{
    const std::optional<int> current = dataSetForCommand("load reflections", WithoutDataSet::Warned);
    if (!current)
        return;
    const int handle = *current;
    const QString proposal = dialogStartPath(
        proposedFileNameFor(dataHandler->getFileName(handle), QStringLiteral(".peaks"), QStringLiteral("peakFile.peaks")));
    const QString fileName = prompt::getOpenFileName(this, QStringLiteral("Open peak file"), proposal,
                                                     QStringLiteral("Peak file (*.peaks)"));
    if (fileName.isEmpty()) {
        logger->log("open peak file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    logger->log("Load reflections...", KRV::Normal, KRV::Information);
    auto reflections = std::make_unique<ReflexVector>();
    if (!PeakFileImportExport::loadPeakFile(QFile::encodeName(fileName).toStdString(), reflections.get())) {
        logger->log("Load reflections failed.", KRV::Error, KRV::Information);
        return;
    }
    dataHandler->setReflections(unsigned(handle), reflections.release());
    logger->log("...finished.", KRV::Normal, KRV::Information);
    dataHandler->getParameter(unsigned(handle))->setLoadedReflections(true);
    // An open 3D window shows the loaded list at once, as after a search.
    if (uiHandler)
        uiHandler->updateReflections(unsigned(handle));
}

void MainWindow::saveDiffVectors()
{
    prompt::warning(this, QStringLiteral("ERROR"), QStringLiteral("Not implemented yet."), QMessageBox::Ok);
}

void MainWindow::loadDiffVectors()
{
    prompt::warning(this, QStringLiteral("ERROR"), QStringLiteral("Not implemented yet."), QMessageBox::Ok);
}
