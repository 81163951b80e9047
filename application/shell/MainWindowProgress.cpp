// The main window's progress dialog "Executing", driven by every long operation.
#include <QProgressDialog>

#include "shell/MainWindow.h"

void MainWindow::DisplayProgress(int value, const QString& label, int minimum, int maximum)
{
    if (!label.isEmpty())
        progressDialog->setLabelText(label);
    if (minimum != -1 && maximum != -1)
        progressDialog->setRange(minimum, maximum);
    progressDialog->setValue(value);
    progressDialog->show();
    // At once, not at the next event loop: the operation that follows blocks the GUI thread.
    repaint();
    progressDialog->repaint();
}

void MainWindow::ProgessSteps(int steps, const QString& label)
{
    progressDialog->setMaximum(steps);
    // A single blank is what a computation sends when it has no text of its own.
    if (label != QLatin1String(" "))
        progressDialog->setLabelText(label);
}

void MainWindow::ProgessUpdate(int value)
{
    progressDialog->setValue(value);
}

void MainWindow::CloseActiveProgress()
{
    hideProgressDialog();
}
