// The evaluation window of the indexing: gnuplot's runs for its pictures, and the window shown when they have ended.
#include "shell/EvaluationWindow.h"

#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include "shell/ShowOnTop.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"

namespace {

// How often the evaluation plots' gnuplot runs are asked whether they have ended.
constexpr int kPollMilliseconds = 50;

}  // namespace

EvaluationWindow::EvaluationWindow() = default;

EvaluationWindow::~EvaluationWindow()
{
    delete window.data();
}

void EvaluationWindow::draw(const std::vector<std::string>& scripts, QWidget* mainWindow,
                           UiInstanceHandler* windowHub, int handle)
{
    runs.clear();  // ends gnuplot of an earlier indexing still drawing
    parent = mainWindow;
    hub = windowHub;
    dataSet = handle;
    for (const std::string& script : scripts)
        runs.emplace_back(script, GnuplotRunner::startRun(script));
    poll();
    if (runs.empty())
        return;
    if (!pollTimer) {
        pollTimer = std::make_unique<QTimer>();
        QObject::connect(pollTimer.get(), &QTimer::timeout, [this] { poll(); });
    }
    pollTimer->start(kPollMilliseconds);
}

void EvaluationWindow::poll()
{
    // In the order of the scripts, so that failures are logged in the order the plots were made.
    while (!runs.empty()) {
        int status = 0;
        if (runs.front().second && !runs.front().second->finished(&status))
            return;
        if (!runs.front().second)
            status = -1;  // gnuplot could not be started
        GnuplotRunner::reportStatus(runs.front().first, status);
        runs.erase(runs.begin());
    }
    if (pollTimer)
        pollTimer->stop();
    show();
}

void EvaluationWindow::endRunsOf(int handle)
{
    if (handle != dataSet || runs.empty())
        return;
    runs.clear();
    if (pollTimer)
        pollTimer->stop();
}

void EvaluationWindow::show()
{
    ViewerServices* viewers = ViewerServices::installed();
    if (!viewers)
        return;
    if (!window || !viewers->reloadIndicateErrorPlotWidget(window)) {
        delete window.data();
        // Under the main window, which it opens over and goes with.
        window = viewers->createIndicateErrorPlotWidget(parent);
        if (!window)
            return;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Named after the data set it evaluates, and gone with it.
    if (hub)
        hub->adoptWindow(unsigned(dataSet), window);
    showOnItsOwn(window, qobject_cast<QMainWindow*>(parent));
}
