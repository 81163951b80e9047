// The 3D window's opening on a 512 x 512 x 444 volume of 16-bit voxels, end to end: the main
// window's "&3D Viewer" action on the registry's current data set, as the user starts it, up to
// and including the first drawn frame of each of the window's four views (8-bit view, scene,
// texture upload, shaders). Against one plain pass over the volume's voxels (their sum), timed in
// turns in the same run; prints the fastest and the median of each and the ratios (goal: at most
// 2). The window is closed after each opening, so every turn opens it anew. Processor time of the
// whole process: the software renderer's threads count. Needs a display: run it under Xvfb.
// --picture=FILE saves the screen with the opened 3D window, as shown, after the last turn.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QString>

#include <Inventor/actions/SoGLRenderAction.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BestSeconds.h"
#include "DiffractionVolume.h"
#include "WindowActions.h"
#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/TyxHistogram.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/UiInstanceHandler.h"
#include "support/PicturesGnuplot.h"
#include "viewers/Axis3DViewer.h"
#include "viewers/AxisMainWindow.h"
#include "viewers/AxisPlaneViewer.h"
#include "viewers/AxisViewerWidget.h"
#include "viewers/SoQtForTests.h"
#include "viewers/ViewerServicesImpl.h"

namespace {

constexpr unsigned kWidth = 512, kDepth = 444;
constexpr int kTurns = 7;
// A view that has not drawn by then never will: the benchmark stops instead of waiting for ever.
constexpr qint64 kLongestWaitMilliseconds = 60000;

// The synthetic reconstruction as a data set, values from 0 to about 25 000 as a reconstruction
// leaves them.
std::unique_ptr<TyxMRCData> diffractionVolume()
{
    const int nx = int(kWidth), ny = int(kWidth), nz = int(kDepth);
    const std::vector<short> voxels = diffractionVoxels<short>(nx, ny, nz, 25500.0, 22);

    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(kWidth, kWidth, kDepth));
    const std::size_t chunkSize = data->GetChunkSize();
    for (unsigned chunk = 0; chunk < data->GetChunkCount(); ++chunk)
        std::memcpy(data->GetChunkPointer(chunk), voxels.data() + std::size_t(chunk) * chunkSize,
                    chunkSize * sizeof(short));
    data->header.type = mrcH::MRCVOLUME;
    data->header.nx = data->header.ny = int(kWidth);
    data->header.nz = int(kDepth);
    data->header.mode = 1;
    data->header.m_pixelsize = 1e8f;
    data->header.xlen = data->header.ylen = data->header.zlen = float(kWidth);
    // The reconstruction leaves its volume with the value histogram of 256 bins.
    data->m_vostHist = new TyxHistogram<short>(data.get(), 256, std::vector<short>());
    data->m_vostHist->Update();
    return data;
}

// The baseline: every voxel read once, through the chunk pointers, summed.
std::int64_t plainPass(const TyxMRCData& data)
{
    std::int64_t sum = 0;
    const std::size_t chunkSize = data.GetChunkSize();
    for (unsigned c = 0; c < data.GetChunkCount(); ++c) {
        const short* chunk = data.GetChunkPointer(c);
        for (std::size_t p = 0; p < chunkSize; ++p)
            sum += chunk[p];
    }
    return sum;
}

AxisMainWindow* openedWindow(QMdiArea* workspace)
{
    for (QMdiSubWindow* frame : workspace->subWindowList())
        if (auto* window = qobject_cast<AxisMainWindow*>(frame->widget()))
            return window;
    return nullptr;
}

struct Opening {
    MainWindow* main = nullptr;
    QAction* view3D = nullptr;
};

void countRender(void* drawn, SoGLRenderAction*)
{
    ++*static_cast<int*>(drawn);
}

// The action as the user triggers it, then the event loop until each of the four views has drawn
// once and the graphics system has finished the frames; the number of views drawn (4), or 0 when
// the window did not open or a view did not draw in time. Nothing is drawn before the event loop
// runs: the views draw on the paint events that showing the window posts.
std::int64_t openWindow(Opening& opening)
{
    opening.view3D->trigger();
    AxisMainWindow* window = openedWindow(opening.main->centralWorkspace());
    if (!window)
        return 0;
    AxisViewerWidget* viewer = window->viewer();
    SoQtViewer* views[4] = {viewer->examinerView(), viewer->planeView(0), viewer->planeView(1), viewer->planeView(2)};
    int drawn[4] = {0, 0, 0, 0};
    for (int v = 0; v < 4; ++v)
        views[v]->getGLRenderAction()->addPreRenderCallback(&countRender, &drawn[v]);
    QElapsedTimer waited;
    waited.start();
    auto allDrawn = [&] { return std::all_of(std::begin(drawn), std::end(drawn), [](int n) { return n > 0; }); };
    while (!allDrawn() && waited.elapsed() < kLongestWaitMilliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int v = 0; v < 4; ++v) {
        views[v]->getGLRenderAction()->removePreRenderCallback(&countRender, &drawn[v]);
        if (auto* gl = qobject_cast<QGLWidget*>(views[v]->getGLWidget())) {
            gl->makeCurrent();
            glFinish();
        }
    }
    return allDrawn() ? 4 : 0;
}

void closeWindow(Opening& opening)
{
    if (AxisMainWindow* window = openedWindow(opening.main->centralWorkspace()))
        delete window->parentWidget();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QString picture;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--picture=", 10) == 0)
            picture = QString::fromLocal8Bit(argv[i] + 10);
        else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 1;
        }
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    PicturesGnuplot gnuplot;
    GnuplotRunner* previousRunner = GnuplotRunner::install(&gnuplot);
    initSoQtForTests();
    ViewerServicesImpl viewers;
    ViewerServices* previousViewers = ViewerServices::install(&viewers);

    int status = 1;
    {
        // The program's chatter (logger, factory) stays out of the figures.
        std::ostringstream chatter;
        std::streambuf* console = std::cout.rdbuf(chatter.rdbuf());
        MainWindow window;
        // As the program places it on a 1280 x 1024 screen.
        window.resize(1280 - 150, 1024 - 150);
        window.move(75, 75);
        window.show();
        QApplication::processEvents();
        MRCDataHandler* registry = MRCDataHandler::getInstance();
        const int handle = registry->AddVolume(diffractionVolume().release(), QStringLiteral("/bench/volume.mrc"));
        for (int place = 0; place <= handle; ++place)
            window.windowHub()->AddVolume();
        window.updateActionStatus(3);
        Opening opening{&window, actionNamed(window, "&3D Viewer")};
        if (!opening.view3D || !opening.view3D->isEnabled()) {
            std::cout.rdbuf(console);
            std::fprintf(stderr, "The action \"&3D Viewer\" is missing or disabled.\n");
            return 1;
        }
        const TyxMRCData& data = *registry->getVolumeByHandle(handle);

        std::vector<double> openSeconds, plainSeconds, openWall;
        std::int64_t drawnViews = 0, sum = 0;
        for (int turn = 0; turn < kTurns; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            openSeconds.push_back(bestSecondsOf([&] { return openWindow(opening); }, 1, drawnViews));
            openWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (drawnViews != 4)
                break;
            if (turn + 1 < kTurns || picture.isEmpty())
                closeWindow(opening);
            plainSeconds.push_back(bestSecondsOf([&] { return plainPass(data); }, 1, sum));
        }
        std::cout.rdbuf(console);
        if (drawnViews != 4) {
            std::fprintf(stderr, "The 3D window did not open, or not all of its four views drew.\n");
        } else {
            if (!picture.isEmpty()) {
                // The screen as the X server shows it, not the views drawn once more for the picture:
                // what the first frames left there.
                QApplication::processEvents();
                QGuiApplication::primaryScreen()->grabWindow(0).save(picture);
                closeWindow(opening);
            }
            std::printf("3D window on %u x %u x %u voxels, %d turns, processor time:\n", kWidth, kWidth, kDepth,
                        kTurns);
            std::printf("  opening to the first frame of its four views: fastest %.1f ms, median %.1f ms "
                        "(wall clock fastest %.1f ms, median %.1f ms)\n",
                        1e3 * fastestOf(openSeconds), 1e3 * medianOf(openSeconds), 1e3 * fastestOf(openWall),
                        1e3 * medianOf(openWall));
            std::printf("  plain pass over the voxels (sum %lld): fastest %.1f ms, median %.1f ms\n",
                        static_cast<long long>(sum), 1e3 * fastestOf(plainSeconds), 1e3 * medianOf(plainSeconds));
            std::printf("  ratio fastest %.2f, median %.2f (goal at most 2)\n",
                        ratioTo(fastestOf(openSeconds), fastestOf(plainSeconds), "the plain pass"),
                        ratioTo(medianOf(openSeconds), medianOf(plainSeconds), "the plain pass"));
            status = 0;
        }
        registry->releaseVolume(unsigned(handle));
    }
    ViewerServices::install(previousViewers);
    GnuplotRunner::install(previousRunner);
    benchmark::Shutdown();
    return status;
}
