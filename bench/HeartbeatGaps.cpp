// How long the window stands frozen: the menu road on a 512 x 512 x 121 tilt series (open, centring,
// rotation to the tilt axis, reconstruction, reflection search, cell determination, indexing) run
// through the main window's actions while a 10 ms heartbeat timer records the time between its
// ticks. A tick comes only when the GUI thread processes events, so the longest gap during an
// operation is the longest the window did not repaint. Prints per operation the longest gap
// against the limit of 0.25 s and the operation's whole time, the fastest and the median of three
// roads. The gaps count the operation and a second of event processing after it, in which what it
// left for the event loop runs (a viewer it opened draws its first picture), or longer while the
// difference-vector viewer still hands its scene to its view; the longest gap after the operation
// returned is printed apart as well, the viewer's drawing beside the computation. The indexing counts
// until gnuplot has drawn its five evaluation plots, by the real gnuplot where one is installed (a
// stand-in that draws at once only where none is). Not a timed test: the
// figures depend on the machine. Needs a display: run it under Xvfb.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BestSeconds.h"
#include "ValuesFromChild.h"
#include "WindowActions.h"
#include "ProgramServices.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/Prompts.h"
#include "support/LatticeTiltSeries.h"
#include "support/PicturesGnuplot.h"
#include "support/ScratchDir.h"
#include "tyxcore/opencv/TyxOpenCV.h"
#include "viewers/SoQtForTests.h"

namespace {

constexpr int kWidth = 512;
constexpr int kTilts = 121;
constexpr int kRoads = 3;
constexpr double kLimitSeconds = 0.25;
constexpr int kHeartbeatMilliseconds = 10;
// Event processing after each operation, within the heartbeat.
constexpr int kSettleMilliseconds = 1000;
// gnuplot's five evaluation plots take well under a second; a run that hangs ends the wait.
constexpr qint64 kDrawingLimitMilliseconds = 60000;

const char* const kOperations[] = {"open",   "centring",          "rotation", "reconstruction",
                                   "search", "cell determination", "indexing"};
constexpr int kOperationCount = int(sizeof kOperations / sizeof kOperations[0]);

struct Measured {
    double longestGap = 0.0;
    double seconds = 0.0;
    // The longest gap after the operation returned: what it left for the event loop.
    double longestGapAfter = 0.0;
};

// The crystal of the whole-road benchmark: reciprocal vectors of about 12, 15 and 18 pixels in an
// oblique orientation.
std::unique_ptr<TyxMRCData> crystal()
{
    LatticeTiltSeries spec = measuredAcquisition(kWidth, kTilts, 1.0f, 11);
    const double rows[3][3] = {{10.2, 5.1, 3.9}, {-6.6, 12.8, 3.3}, {-6.5, -7.8, 15.1}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i)
            spec.basis[r][i] = rows[r][i];
    std::unique_ptr<TyxMRCData> series = spec.make();
    series->header.next = 152 * kTilts;
    return series;
}

// The user of the road: opens the series, declines the HKL file, and reports every box it is shown.
class RoadPrompts : public QtPrompts {
public:
    explicit RoadPrompts(QString series) : m_series(std::move(series)) {}
    QMessageBox::StandardButton message(QMessageBox::Icon, QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        if (title != QLatin1String("Error plots"))
            std::fprintf(stderr, "box \"%s\": %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return QMessageBox::No;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return m_series; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return QString(); }

private:
    QString m_series;
};

// Runs the operation under the heartbeat; the longest stretch without a tick, the start and the
// end counting as ticks. The settling lasts at least its second and until settled() holds.
template <typename Operation, typename Settled>
Measured underHeartbeat(Operation operation, Settled settled)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    qint64 longestAfter = 0;
    bool returned = false;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        if (returned)
            longestAfter = std::max(longestAfter, now - lastTick);
        lastTick = now;
    };
    QObject::connect(&heartbeat, &QTimer::timeout, tick);
    heartbeat.start(kHeartbeatMilliseconds);
    lastTick = clock.nsecsElapsed();
    const qint64 start = lastTick;
    operation();
    const qint64 end = clock.nsecsElapsed();
    // A gap that spans the operation's end is the operation's.
    tick();
    returned = true;
    // What the operation left for the event loop (a viewer it opened draws its first picture, Coin's
    // delayed redraws) holds the window too: the settling time counts for the gaps.
    QEventLoop settle;
    QTimer::singleShot(kSettleMilliseconds, &settle, &QEventLoop::quit);
    settle.exec();
    while (!settled() && clock.elapsed() < kDrawingLimitMilliseconds) {
        QEventLoop idle;
        QTimer::singleShot(kHeartbeatMilliseconds, &idle, &QEventLoop::quit);
        idle.exec();
    }
    tick();
    heartbeat.stop();
    return {1e-9 * double(longest), 1e-9 * double(end - start), 1e-9 * double(longestAfter)};
}

// One road in this (child) process; false when a step left no data set of the kind the next needs.
bool road(const std::string& seriesFile, Measured* measured)
{
    int argc = 1;
    char name[] = "HeartbeatGaps";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TyxOpenCV::SetWindowsEnabled(false);
    // The real gnuplot's drawing is what the window must not wait for.
    PicturesGnuplot standIn;
    const bool realGnuplot = std::system("command -v gnuplot >/dev/null 2>&1") == 0;
    GnuplotRunner::install(realGnuplot ? nullptr : &standIn);
    if (!realGnuplot)
        std::fprintf(stderr, "no gnuplot installed: a stand-in draws the plots at once\n");
    RoadPrompts prompts(QString::fromStdString(seriesFile));
    Prompts::install(&prompts);
    initSoQtForTests();
    const ProgramServices services;
    MainWindow window;
    window.resize(1200, 900);
    window.show();
    QApplication::processEvents();
    MRCDataHandler* registry = MRCDataHandler::getInstance();

    const auto trigger = [&](const char* text) {
        if (QAction* action = actionNamed(window, text))
            action->trigger();
        else
            std::fprintf(stderr, "no action %s\n", text);
    };
    const auto rotate = [&] {
        const int current = registry->getCurrentHandle();
        window.rotateToTiltAxis(double(registry->getVolumeByHandle(current)->header.tiltaxis[0]));
    };
    const std::function<void()> operations[kOperationCount] = {
        [&] { trigger("&Open MRC file"); },  [&] { trigger("&Pattern centering"); },
        rotate,                              [&] { trigger("&3D interpolation"); },
        [&] { trigger("&Peak search"); },    [&] { trigger("&Cell determination"); },
        [&] {
            trigger("&Peak integration");
            // Until the evaluation window shows the pictures: gnuplot draws them meanwhile.
            QElapsedTimer waited;
            waited.start();
            while (window.facade()->drawingEvaluationPlots() && waited.elapsed() < kDrawingLimitMilliseconds) {
                QEventLoop idle;
                QTimer::singleShot(kHeartbeatMilliseconds, &idle, &QEventLoop::quit);
                idle.exec();
            }
        }};
    // The difference-vector viewer hands a large scene to its view over many frames.
    const auto viewersSettled = [&] {
        for (DiffVectorViewerWidget* viewer : window.findChildren<DiffVectorViewerWidget*>())
            if (viewer->viewer()->handingOver())
                return false;
        return true;
    };
    bool complete = true;
    for (int i = 0; i < kOperationCount; ++i) {
        const int before = registry->getNumberOfPlaces();
        measured[i] = underHeartbeat(operations[i], viewersSettled);
        const bool makesDataSet = i < 4;
        if (makesDataSet && registry->getNumberOfPlaces() == before) {
            std::fprintf(stderr, "%s made no data set\n", kOperations[i]);
            complete = false;
            break;
        }
    }
    Prompts::install(nullptr);
    GnuplotRunner::install(nullptr);
    return complete;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ScratchDir scratch;
    const std::string seriesFile = scratch.file("crystal.mrc");
    {
        std::streambuf* previous = std::cout.rdbuf(nullptr);
        const bool written = TyxMRCFileHandler().writeMRCFile(crystal().get(), seriesFile);
        std::cout.rdbuf(previous);
        if (!written) {
            std::printf("the %d-wide series could not be written\n", kWidth);
            return 1;
        }
    }
    // Each road in a process of its own: a fresh registry, and no data set of the road before.
    std::vector<Measured> roads[kOperationCount];
    for (int turn = 0; turn < kRoads; ++turn) {
        const auto measureRoad = [&](std::vector<Measured>& measured) {
            measured.resize(kOperationCount);
            std::streambuf* previous = std::cout.rdbuf(nullptr);
            const bool complete = road(seriesFile, measured.data());
            std::cout.rdbuf(previous);
            return complete;
        };
        std::vector<Measured> measured;
        if (!valuesFromChild(measureRoad, std::size_t(kOperationCount), measured) ||
            measured.size() != std::size_t(kOperationCount)) {
            std::printf("road %d failed\n", turn + 1);
            return 1;
        }
        for (int i = 0; i < kOperationCount; ++i)
            roads[i].push_back(measured[i]);
    }

    std::printf("longest time without event processing on the %d x %d x %d series, %d ms heartbeat, %d roads:\n",
                kWidth, kWidth, kTilts, kHeartbeatMilliseconds, kRoads);
    bool frozen = false;
    for (int i = 0; i < kOperationCount; ++i) {
        std::vector<double> gaps, seconds, gapsAfter;
        for (const Measured& m : roads[i]) {
            gaps.push_back(m.longestGap);
            seconds.push_back(m.seconds);
            gapsAfter.push_back(m.longestGapAfter);
        }
        const double fastestGap = *std::min_element(gaps.begin(), gaps.end());
        const double medianGap = medianOf(gaps);
        frozen = frozen || medianGap > kLimitSeconds;
        std::printf("  %-19s longest gap fastest %.3f s, median %.3f s: ratio to the %.2f s limit %.2f; "
                    "operation %.2f s (median)\n",
                    kOperations[i], fastestGap, medianGap, kLimitSeconds, medianGap / kLimitSeconds,
                    medianOf(seconds));
        std::printf("  %-19s after it returned (what it left to draw) longest gap %.3f s (median)\n", "",
                    medianOf(gapsAfter));
    }
    std::printf(frozen ? "some operation holds the window longer than %.2f s\n"
                       : "no operation holds the window longer than %.2f s\n",
                kLimitSeconds);
    benchmark::Shutdown();
    return 0;
}
