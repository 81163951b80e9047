// Every writer of the basic library on a full disk: false, the previous file as it was, no partial file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "support/FullDisk.h"
#include "support/ScratchDir.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"
#include "tyxcore/image/TyxTGAImageWriter.h"
#include "tyxcore/opencv/TyxOpenCV.h"
#include "tyxcore/plot/TyxPlotGenerator.h"

namespace {

// Runs a table of writers against a disk that has no room. Each WriterCase names a target file and
// holds a call that writes it from small prepared data. The test gives every case a fresh folder
// and passes the call to FullDisk::expectPreviousFileKept, which judges the outcome.
TyxPlotData constantSeries(const std::string& name, std::size_t rows)
{
    TyxPlotData s;
    s.setColumnCount(2);
    s.columns = {std::vector<float>(rows, 1.5f), std::vector<float>(rows, 2.5f)};
    s.name = name;
    return s;
}

// The target must be the very name that the call writes, because the check looks at that file. A
// mismatch would watch a file the writer never touches.
struct WriterCase {
    const char* what;
    std::string target;  // file name in the scratch folder
    std::function<bool(const ScratchDir&)> write;
};

TEST(FullDiskWriters, EveryWriterKeepsThePreviousFile)
{
    const std::vector<unsigned char> rgb(16 * 16 * 3, 200);
    std::vector<int> grey(32 * 32);
    std::iota(grey.begin(), grey.end(), 0);
    const std::unique_ptr<TyxArray<unsigned char>> image(TyxArray<unsigned char>::Create2D(32, 32, OneChunk));
    // With OneChunk the whole image lies in chunk 0, so one fill sets all 32 × 32 = 1024 pixels.
    std::fill(image->GetChunkPointer(0), image->GetChunkPointer(0) + image->GetChunkSize(), 77);

    // The lambdas refer to the buffers above instead of copying them, so the buffers must outlive
    // the loop.
    const WriterCase cases[] = {
        {"TGA, true colour", "picture.tga",
         [&](const ScratchDir& d) {
             return TyxTGAImageWriter::WriteTga(d.file("picture.tga").c_str(), 16, 16, 24, rgb.data());
         }},
        {"TGA, grey", "grey.tga",
         [&](const ScratchDir& d) {
             return TyxTGAImageWriter::WriteTgaSimple(d.file("grey.tga").c_str(), 32, 32, grey.data());
         }},
        {"plot data file", "id_series.dat",
         [](const ScratchDir& d) {
             TyxPlotGenerator g;
             // The log id and the series name together make up the target's name, id_series.dat.
             g.logID = "id";
             TyxPlot plot("title");
             plot.data = {constantSeries("series", 50)};
             return g.genPlot(plot, d.path() + "/");
         }},
        {"plot driver script", "plot_makePPM.plt",
         [](const ScratchDir& d) {
             TyxPlotGenerator g;
             g.makeEps = false;
             // A plot without series keeps this case to the driver script.
             g.plots = {TyxPlot("no series")};
             return g.genPlots(d.path() + "/");
         }},
        {"image file of a buffer", "buffer.png",
         [&](const ScratchDir& d) { return TyxOpenCV::SaveImage(grey.data(), 32, 32, d.file("buffer.png")); }},
        {"equalised image file", "equalised.jpeg",
         [&](const ScratchDir& d) {
             return TyxOpenCV::SaveImageWithEqualizeHist(grey.data(), 32, 32, d.file("equalised.jpeg"));
         }},
        {"image file of an array", "array.png",
         [&](const ScratchDir& d) { return TyxOpenCV::SaveImage(*image, d.file("array.png")); }},
    };
    for (const WriterCase& c : cases) {
        ScratchDir dir;
        // Holds back what the writers print about their failures. Google Test allows one capture
        // per stream at a time, so each must be ended before the next case starts.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        FullDisk::expectPreviousFileKept(c.what, dir, c.target, [&] { return c.write(dir); });
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace
