// How long the difference-vector viewer holds the window when it opens on the clusters of a 512
// series (about 770,000 difference vectors in 91 clusters, as the cell determination leaves them):
// the viewer's window shown, its clouds handed to the view over turns of the event loop as it draws
// them, against the plain way of the same scene given whole at once, timed in turns in the same run,
// each opening in a process of its own (a fresh GL context, as the program's first viewer meets).
// A 10 ms heartbeat timer records the time between its ticks; per opening the longest gap on the
// clock and the most processor time of the GUI thread between two ticks (the waits for a free
// processor of a shared machine do not count there), and the time of a redraw once all is shown
// (the view turned a little). Prints the medians and the ratios to the plain way; the window's
// limit is 0.15 s for a step. Not a timed test: the figures depend on the machine. Needs a display:
// run it under Xvfb.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <Inventor/nodes/SoCamera.h>
#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <time.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "BestSeconds.h"
#include "ValuesFromChild.h"
#include "analysis/DiffVectorViewer.h"
#include "analysis/DiffVectorViewerWidget.h"
#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/Point.h"
#include "krvcore/cell/UnitCell.h"
#include "viewers/SoQtForTests.h"

namespace {

constexpr int kOpenings = 7;
constexpr int kClusters = 90;
constexpr int kNoisePoints = 27;
constexpr double kLimitSeconds = 0.15;
constexpr int kHeartbeatMilliseconds = 10;
// After the last cloud is drawn the view settles this long under the heartbeat (Coin's delayed
// redraws, its caches built at a later frame).
constexpr int kSettleMilliseconds = 1000;
// A handover that has not ended by then never will.
constexpr qint64 kLongestWaitMilliseconds = 30000;
constexpr int kRedraws = 5;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Clusters of 7,000 to 10,000 points about the points of a reciprocal lattice and a few noise points,
// as the cell determination of the 512 series leaves them; a fixed seed, so that every opening
// draws the same.
struct Clusters {
    std::vector<Cluster<Point<double>>*> clusters;
    std::vector<ClusterPoint<double>*> noise;
    Clusters()
    {
        std::mt19937 random(7);
        std::normal_distribution<double> spread(0.0, 0.8);
        std::uniform_real_distribution<double> anywhere(-60.0, 60.0);
        std::uniform_int_distribution<int> size(7000, 10000);
        for (int k = 0; k < kClusters; ++k) {
            const double centre[3] = {12.0 * (k % 5 - 2) + 5.1 * (k / 25), 15.0 * (k / 5 % 5 - 2),
                                      18.0 * (k / 25 - 2)};
            std::vector<Point<double>*> points;
            const int n = size(random);
            for (int i = 0; i < n; ++i) {
                const double p[3] = {centre[0] + spread(random), centre[1] + spread(random),
                                     centre[2] + spread(random)};
                points.push_back(new Point<double>(p, 3));
            }
            clusters.push_back(new Cluster<Point<double>>(&points, k + 1));
            for (Point<double>* p : points)
                delete p;
        }
        for (int i = 0; i < kNoisePoints; ++i) {
            const double p[3] = {anywhere(random), anywhere(random), anywhere(random)};
            noise.push_back(new ClusterPoint<double>(p, 3, -1));
        }
    }
    ~Clusters()
    {
        for (auto* c : clusters)
            delete c;
        for (auto* p : noise)
            delete p;
    }
    Clusters(const Clusters&) = delete;
    Clusters& operator=(const Clusters&) = delete;
};

struct Opening {
    double longestGap = 0;
    double mostThreadSeconds = 0;
    double redrawSeconds = 0;
};

// One opening in this (child) process; plain gives the viewer its whole scene before it is shown.
bool open(bool plain, Opening* measured)
{
    int argc = 1;
    char name[] = "DiffVectorViewerOpening";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    initSoQtForTests();
    // The program has drawn with OpenGL before the cell determination (the reconstruction's and the
    // reflections' views): the driver's start is not the viewer's.
    {
        SoQtExaminerViewer warm;
        auto* scene = new SoSeparator;
        scene->addChild(new SoPointSet);
        warm.setSceneGraph(scene);
        warm.show();
        QEventLoop drawn;
        QTimer::singleShot(200, &drawn, &QEventLoop::quit);
        drawn.exec();
    }
    Clusters data;
    const double a[3] = {12, 0, 0}, b[3] = {0, 15, 0}, c[3] = {5.1, 0, 18};
    UnitCell cell(a, b, c, 2.0e8, false, true, LATTICE::aP);
    auto window = std::make_unique<DiffVectorViewerWidget>(nullptr, -1, &data.clusters, &cell, &data.noise, nullptr);
    DiffVectorViewer* viewer = window->viewer();
    if (plain) {
        // The scene as it was before the handover: whole at once, every separator cached by Coin's
        // own choice.
        viewer->handOverRemainingClouds();
        for (SoSeparator* group : {viewer->clusterPointsGroup(), viewer->noisePointsGroup()}) {
            group->renderCaching = SoSeparator::AUTO;
            for (int i = 0; i < group->getNumChildren(); ++i)
                static_cast<SoSeparator*>(group->getChild(i))->renderCaching = SoSeparator::AUTO;
        }
        viewer->rootNode()->renderCaching = SoSeparator::AUTO;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    double lastThread = threadSeconds();
    qint64 longest = 0;
    double mostThread = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    const auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double thread = threadSeconds();
        longest = std::max(longest, now - lastTick);
        mostThread = std::max(mostThread, thread - lastThread);
        lastTick = now;
        lastThread = thread;
    };
    QObject::connect(&heartbeat, &QTimer::timeout, tick);
    heartbeat.start(kHeartbeatMilliseconds);
    window->show();
    while (viewer->handingOver() && clock.elapsed() < kLongestWaitMilliseconds) {
        QEventLoop turn;
        QTimer::singleShot(kHeartbeatMilliseconds, &turn, &QEventLoop::quit);
        turn.exec();
    }
    QEventLoop settle;
    QTimer::singleShot(kSettleMilliseconds, &settle, &QEventLoop::quit);
    settle.exec();
    tick();
    heartbeat.stop();
    if (viewer->handingOver()) {
        std::fprintf(stderr, "the viewer did not take all its clouds\n");
        return false;
    }

    std::vector<double> redraws;
    SoCamera* camera = viewer->getCamera();
    for (int i = 0; i < kRedraws; ++i) {
        camera->position.setValue(camera->position.getValue() * 1.01f);
        const double start = threadSeconds();
        viewer->render();
        redraws.push_back(threadSeconds() - start);
    }
    *measured = {1e-9 * double(longest), mostThread, medianOf(redraws)};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<Opening> ways[2];
    for (int turn = 0; turn < kOpenings; ++turn)
        for (int plain = 0; plain < 2; ++plain) {
            std::vector<Opening> measured;
            const auto measure = [&](std::vector<Opening>& values) {
                values.resize(1);
                return open(plain == 1, values.data());
            };
            if (!valuesFromChild(measure, 1, measured) || measured.size() != 1) {
                std::printf("opening %d failed\n", turn + 1);
                return 1;
            }
            ways[plain].push_back(measured[0]);
        }
    const auto values = [&](int way, double Opening::*field) {
        std::vector<double> out;
        for (const Opening& o : ways[way])
            out.push_back(o.*field);
        return out;
    };
    const auto fastest = [&](int way, double Opening::*field) {
        const std::vector<double> v = values(way, field);
        return *std::min_element(v.begin(), v.end());
    };
    const auto median = [&](int way, double Opening::*field) { return medianOf(values(way, field)); };
    std::printf("difference-vector viewer opening on %d clusters of 7,000 to 10,000 points and %d noise points, "
                "%d openings each (fastest, median):\n",
                kClusters, kNoisePoints, kOpenings);
    const char* names[2] = {"handed over", "plain at once"};
    for (int way = 0; way < 2; ++way)
        std::printf("  %-13s longest gap %.3f s, %.3f s; most GUI-thread time between ticks %.3f s, %.3f s; "
                    "redraw %.3f s, %.3f s\n",
                    names[way], fastest(way, &Opening::longestGap), median(way, &Opening::longestGap),
                    fastest(way, &Opening::mostThreadSeconds), median(way, &Opening::mostThreadSeconds),
                    fastest(way, &Opening::redrawSeconds), median(way, &Opening::redrawSeconds));
    std::printf("  ratio handed over / plain (medians): longest gap %.2f, GUI-thread time %.2f, redraw %.2f; "
                "the limit for a step %.2f s\n",
                median(0, &Opening::longestGap) / median(1, &Opening::longestGap),
                median(0, &Opening::mostThreadSeconds) / median(1, &Opening::mostThreadSeconds),
                median(0, &Opening::redrawSeconds) / median(1, &Opening::redrawSeconds), kLimitSeconds);
    benchmark::Shutdown();
    return 0;
}
