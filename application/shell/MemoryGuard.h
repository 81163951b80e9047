// The main window's one handling of memory exhaustion: a command's operation runs through it.
#pragma once

#include <QMessageBox>
#include <QString>

#include <new>
#include <string>
#include <utility>

#include "krvcore/data/KRVLogger.h"
#include "shell/ProgressHider.h"
#include "shell/Prompts.h"
#include "shell/ShellView.h"

class QWidget;

// The core passes memory exhaustion on as std::bad_alloc; a command slot must not let it reach the
// event loop, which would end the program and lose every data set in memory. The operation runs
// with a ProgressHider, so the progress dialog goes however the operation ends. When memory runs
// out: the Error line "ERROR: Exception catched: " + what(), then the dialog is hidden, then the
// box "Error allocating memory" with the slot's own text (parent: the main window).
//     const bool completed = runWithMemoryGuard(this, this, text, [&] { r = appInterface->Smooth(...); });
// Returns true when the operation returned, false when memory ran out. Other exceptions pass.
template <typename Operation>
bool runWithMemoryGuard(ShellView* view, QWidget* parent, const QString& memoryText, Operation&& operation)
{
    bool completed = false;
    {
        ProgressHider hider(view);
        try {
            std::forward<Operation>(operation)();
            completed = true;
        } catch (const std::bad_alloc& exception) {
            KRVLogger::getInstance()->log(std::string("ERROR: Exception catched: ") + exception.what(), KRV::Error,
                                          KRV::Information);
        }
    }
    if (!completed)
        prompt::information(parent, QStringLiteral("Error allocating memory"), memoryText, QMessageBox::Ok);
    return completed;
}
