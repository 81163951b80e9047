// Hides the progress dialog "Executing" when a command's operation returns, however it returns.
#pragma once

#include "shell/ShellView.h"

// An operation closes the dialog itself only when its computation reports the last step; one that
// stops early, fails or throws would leave the modal dialog standing over the whole program. Every
// command slot keeps one of these for the duration of its operation:
//     { ProgressHider hider(this); result = appInterface->Smooth(...); }
class ProgressHider {
public:
    // view may be null (a facade without main window): then nothing is hidden.
    explicit ProgressHider(ShellView* view) : view(view) {}
    ~ProgressHider()
    {
        if (view)
            view->hideProgressDialog();
    }
    ProgressHider(const ProgressHider&) = delete;
    ProgressHider& operator=(const ProgressHider&) = delete;

private:
    ShellView* view;
};
