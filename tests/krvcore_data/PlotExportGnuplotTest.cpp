// The generated PPM driver script, run through the gnuplot runner, draws a P6 picture.
#include <gtest/gtest.h>

#include <string>

#include "krvcore/data/GnuplotRunner.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"
#include "tyxcore/plot/TyxPlotGenerator.h"

namespace {

TEST(PlotExportGnuplot, PpmDriverDrawsAP6Picture)
{
    KRV_REQUIRE_DEPENDENCY(KRV_GNUPLOT_FOUND, "gnuplot is not installed");
    ScratchDir dir;
    // genPlots gets an empty path and the script is run by its bare name, so the working directory
    // has to be the scratch one. Declared after dir, this object is also destroyed before it.
    ScopedWorkingDirectory here(dir.path());
    TyxPlotData series;
    series.setColumnCount(2);
    series.name = "Score|All";
    for (int i = 0; i < 10; ++i) {
        series.columns[0].push_back(static_cast<float>(i));
        series.columns[1].push_back(static_cast<float>(i * i));
    }
    TyxPlot plot("Mean Value");
    plot.data.push_back(series);
    TyxPlotGenerator generator;
    generator.plots.push_back(plot);
    generator.makeEps = false;
    ASSERT_TRUE(generator.genPlots(""));

    ASSERT_TRUE(GnuplotRunner::run("plot_makePPM.plt"));
    const std::string picture = ScratchDir::read(dir.file("plot1.ppm"));
    // P6 is the magic number of a binary PPM; asking for more than two bytes first rules out an
    // empty file or a bare signature.
    ASSERT_GT(picture.size(), 2u);
    EXPECT_EQ(picture.substr(0, 2), "P6");
}

}  // namespace
