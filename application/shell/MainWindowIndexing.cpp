// The main window's cell determination, and the indexing with its offer to write the HKL file.
#include <QFile>
#include <QMessageBox>

#include "krvcore/data/KRVLogger.h"
#include "shell/AppInterface.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/MemoryGuard.h"
#include "shell/ProgressHider.h"
#include "shell/Prompts.h"

namespace {

const char kNoDataSet[] = "No data set open. Please load data set first.";

}  // namespace

void MainWindow::CalculateCell()
{
    const int handle = dataHandler->getCurrentHandle();
    if (handle < 0 || !dataHandler->getVolumeByHandle(handle)) {
        logger->log(kNoDataSet, KRV::Warning, KRV::Information);
        return;
    }
    runWithMemoryGuard(this, this,
                       QStringLiteral("Sorry, your system could not allocate enough memory.\n Please use 2D binning "
                                      "before calculating the cell."),
                       [&] { appInterface->DetermineCell(handle); });
}

void MainWindow::IndicateReflexesPressed()
{
    const int handle = dataHandler->getCurrentHandle();
    if (handle < 0 || !dataHandler->getVolumeByHandle(handle)) {
        logger->log(kNoDataSet, KRV::Warning, KRV::Information);
        return;
    }
    {
        ProgressHider hider(this);
        appInterface->IndicateReflexes(handle);
    }
    // Asked whatever the indexing reported: the reflections keep their earlier indices otherwise.
    if (prompt::question(nullptr, QStringLiteral("Error plots"), QStringLiteral("Do you want to write hkl file?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    const QString proposal = dialogStartPath(
        proposedFileName(dataHandler->getFileName(handle), QStringLiteral(".hkl"), QStringLiteral("hklFile.hkl")));
    const QString fileName =
        prompt::getSaveFileName(this, QStringLiteral("Save hkl file"), proposal, QStringLiteral("hkl file (*.hkl)"));
    if (fileName.isEmpty()) {
        logger->log("save hkl file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    appInterface->SaveHKLFile(handle, fileName);
}
