// The main window's cell determination, and the indexing with its offer to write the HKL file.
#include <QFile>
#include <QMessageBox>

#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/mrcH.h"
#include "shell/AppInterface.h"
#include "shell/KRVMessageController.h"
#include "shell/DialogFolder.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/MemoryGuard.h"
#include "shell/ProgressHider.h"
#include "shell/Prompts.h"
#include "shell/ShowOnTop.h"

void MainWindow::CalculateCell()
{
    const std::optional<int> current =
        dataSetForCommand("Cell determination", WithoutDataSet::Warned, mrcH::MRCVOLUME);
    if (!current)
        return;
    const int handle = *current;
    runWithMemoryGuard(this, this,
                       QStringLiteral("Sorry, your system could not allocate enough memory.\n Please use 2D binning "
                                      "before calculating the cell."),
                       [&] { appInterface->DetermineCell(handle); });
}

void MainWindow::IndicateReflexesPressed()
{
    const std::optional<int> current = dataSetForCommand("Peak integration", WithoutDataSet::Warned, mrcH::MRCVOLUME);
    if (!current)
        return;
    const int handle = *current;
    std::string failure;
    bool indexed = false;
    QString reason;
    {
        ProgressHider hider(this);
        // A failure is told once, below, with the reason the log also has.
        HeldMessageBoxes held(m_logMessageController);
        indexed = appInterface->IndicateReflexes(handle, &failure);
        reason = held.firstError();
    }
    if (!indexed) {
        // After a failed indexing the reflections keep no indices, or those of an earlier run: a
        // file written now would be empty or wrong.
        QString text = QStringLiteral("The reflections of %1 could not be indexed: %2.")
                           .arg(dataHandler->getCurrentVolumeName(), QString::fromStdString(failure));
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        prompt::critical(this, QStringLiteral("Peak integration"), text + QStringLiteral("\n\nNo hkl file is written."),
                         QMessageBox::Ok);
        return;
    }
    // The questions about the evaluation just drawn keep it in sight above this window, also where
    // gnuplot delivers it while they wait; no other box moves it.
    const ResultsInSightWhileAsked evaluationInSight(this);
    if (prompt::question(this, QStringLiteral("Error plots"), QStringLiteral("Do you want to write hkl file?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    const QString proposal = dialogStartPath(
        proposedFileNameFor(dataHandler->getFileName(handle), QStringLiteral(".hkl"), QStringLiteral("hklFile.hkl")));
    const QString filter = QStringLiteral("hkl file (*.hkl)");
    const QString fileName = prompt::getSuffixedSaveFileName(this, QStringLiteral("Save hkl file"), proposal, filter);
    if (fileName.isEmpty()) {
        logger->log("save hkl file canceled!", KRV::Normal, KRV::Information);
        return;
    }
    appInterface->SaveHKLFile(handle, fileName);
}
