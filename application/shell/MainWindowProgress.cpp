// The main window's progress dialog "Executing", driven by every long operation.
#include <QCoreApplication>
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
    const int before = progressDialog->value();
    progressDialog->setValue(value);
    // The computation holds this thread: the moments its value moves are the only ones in which
    // the windows repaint and timers run. (The modal dialog does this itself only once it has
    // shown itself by its own timing, which DisplayProgress forestalls.) Values that move in
    // quick succession share one turn of the event loop.
    constexpr qint64 kShortestTurnMilliseconds = 5;
    if (value == before || !progressDialog->isVisible())
        return;
    if (sinceEventsProcessed.isValid() && !sinceEventsProcessed.hasExpired(kShortestTurnMilliseconds))
        return;
    QCoreApplication::processEvents();
    sinceEventsProcessed.start();
}

void MainWindow::CloseActiveProgress()
{
    hideProgressDialog();
}
