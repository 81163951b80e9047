// Reconstruction of a 256 x 256 x 61 tilt series through the main window's facade, with its real progress
// dialog, registration and information window, against the core's reconstruction alone; prints the
// ratio at the end (goal: at most 1.1). Needs a display: run it under Xvfb.
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "BestSeconds.h"
#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "shell/AppInterface.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/MRCDataHandler.h"
#include "shell/MainWindow.h"
#include "shell/UiInstanceHandler.h"
#include "shell/VolumeInfoWidget.h"
#include "support/LatticeTiltSeries.h"
#include "support/OpenCVHeadless.h"

namespace {

// The start-up's gnuplot self-test without gnuplot: it only needs its test picture.
class PictureGnuplot : public GnuplotRunner {
public:
    int execute(const std::string&) override
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture.save(QStringLiteral("test.png"), "PNG") ? 0 : 1;
    }
};

struct Road {
    MainWindow* window = nullptr;
    int source = -1;
    QFileInfo file{QStringLiteral("/bench/series.mrc")};
};

Road& road()
{
    static Road instance;
    return instance;
}

std::unique_ptr<TyxMRCData> makeSeries()
{
    LatticeTiltSeries spec;
    spec.size = 256;
    spec.tilts = 61;
    spec.firstTilt = -60.0f;
    spec.tiltStep = 2.0f;
    spec.beamAmplitude = 30000.0;
    spec.backgroundLevel = 6.0;
    return spec.make();
}

// Through the facade, as "&3D interpolation" runs it; the result's window is closed again, which
// releases the volume.
long long throughFacade()
{
    Road& r = road();
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    if (r.window->facade()->InterpolateVolume(r.source, r.file) != 1)
        return -1;
    const int volume = registry->getCurrentHandle();
    const long long layers = registry->getVolumeByHandle(volume)->GetDimSize(2);
    VolumeInfoWidget* info = r.window->windowHub()->getInfoWidgetReference(unsigned(volume));
    delete info->parentWidget();
    r.window->hideProgressDialog();
    r.window->currentDataSet().choose(r.source);
    return layers;
}

// The core's reconstruction with the same arguments.
long long coreAlone()
{
    Road& r = road();
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    TyxMRCstemProcessing processing;
    std::unique_ptr<TyxMRCData> volume(processing.recoByAngle(
        registry->getVolumeByHandle(r.source), registry->recalculatePixelSize(unsigned(r.source)), 0, false));
    return volume ? (long long)volume->GetDimSize(2) : -1;
}

void BM_ReconstructThroughFacade(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(throughFacade());
}
BENCHMARK(BM_ReconstructThroughFacade)->Unit(benchmark::kMillisecond);

void BM_ReconstructCoreAlone(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(coreAlone());
}
BENCHMARK(BM_ReconstructCoreAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    PictureGnuplot gnuplot;
    GnuplotRunner* previousRunner = GnuplotRunner::install(&gnuplot);

    int status = 1;
    {
        MainWindow window;
        window.show();
        Road& r = road();
        r.window = &window;
        r.source = MRCDataHandler::getInstance()->AddVolume(makeSeries().release(), r.file.filePath());
        window.windowHub()->AddVolume();

        benchmark::RunSpecifiedBenchmarks();

        // Taken in turns, so that a busy spell of the machine weighs on both sides alike.
        long long facadeLayers = 0, coreLayers = 0;
        double facadeSeconds = 1e300, coreSeconds = 1e300;
        for (int run = 0; run < 15; ++run) {
            facadeSeconds = std::min(facadeSeconds, bestSecondsOf(throughFacade, 1, facadeLayers));
            coreSeconds = std::min(coreSeconds, bestSecondsOf(coreAlone, 1, coreLayers));
        }
        std::printf("reconstruction of 256x256x61 -> %lld layers: through the facade %.4f s, core alone %.4f s "
                    "(%lld layers); ratio %.3f (goal <= 1.1)\n",
                    facadeLayers, facadeSeconds, coreSeconds, coreLayers,
                    ratioTo(facadeSeconds, coreSeconds, "the core's reconstruction"));
        status = facadeLayers > 0 && facadeLayers == coreLayers ? 0 : 1;
        MRCDataHandler::getInstance()->releaseVolume(unsigned(r.source));
    }
    GnuplotRunner::install(previousRunner);
    benchmark::Shutdown();
    return status;
}
