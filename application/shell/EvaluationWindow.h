// The evaluation window of the indexing: gnuplot's runs for its pictures and the one window that shows them.
#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "krvcore/data/GnuplotRunner.h"

class QTimer;
class QWidget;
class UiInstanceHandler;

// The one evaluation window, which every indexing run shows its pictures in; while still open
// it goes with its owner (the facade).
// gnuplot draws its pictures while the program goes on; the window shows them once every run
// has ended. A new indexing ends the runs of the one before (their pictures are written anew),
// and so does closing the data set they draw for: no window comes for a data set that is gone.
class EvaluationWindow {
public:
    // Made and destroyed in EvaluationWindow.cpp, where QTimer is complete (the timer's unique_ptr needs it).
    EvaluationWindow();
    EvaluationWindow(const EvaluationWindow&) = delete;
    EvaluationWindow& operator=(const EvaluationWindow&) = delete;
    ~EvaluationWindow();

    // Starts gnuplot on the scripts and shows the window, which the hub adopts for the data set
    // of the handle, when all have ended: at once when the installed runner has drawn them already.
    void draw(const std::vector<std::string>& scripts, QWidget* mainWindow, UiInstanceHandler* hub, int handle);
    // Ends the runs still drawing for the data set of the handle.
    void endRunsOf(int handle);
    // Whether gnuplot is still drawing the pictures of the last draw.
    bool drawing() const { return !runs.empty(); }

private:
    void show();
    // Reports each ended run; shows the window after the last one.
    void poll();

    QPointer<QWidget> window;
    QPointer<QWidget> parent;
    UiInstanceHandler* hub = nullptr;
    int dataSet = -1;
    std::vector<std::pair<std::string, std::unique_ptr<GnuplotRun>>> runs;
    std::unique_ptr<QTimer> pollTimer;
};
