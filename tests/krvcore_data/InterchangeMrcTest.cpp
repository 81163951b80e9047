// MRC files of the core read by another program's reader (mrcfile): a centred tilt series and the
// volume reconstructed from it come out with the same shape, the same values and header statistics
// that describe those values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCFileHandler.h"
#include "krvcore/data/TyxMRCstemProcessing.h"
#include "support/IndependentReader.h"
#include "support/OpenCVHeadless.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"
#include "support/TiltSeries.h"

namespace {

using DataSetPtr = std::unique_ptr<TyxMRCData>;

// A small tilt series as a microscope writes it: 16-bit data (mode 1), one record per slice, a beam
// near the centre of every pattern, spots, and a background that dips below zero.
DataSetPtr tiltSeries()
{
    const int nx = 24, ny = 20, nz = 7;
    DataSetPtr s(TyxMRCData::Create3D(nx, ny, nz));
    mrcH& h = s->header;
    h.nx = h.mx = nx;
    h.ny = h.my = ny;
    h.nz = h.mz = nz;
    h.mode = 1;
    h.xlen = 0.6f;
    h.ylen = 0.5f;
    h.zlen = 1.0f;
    h.alpha = h.beta = h.gamma = 90.0f;
    h.mapc = 1;
    h.mapr = 2;
    h.maps = 3;
    h.next = 152 * nz;
    for (int i = 0; i < nz; ++i) {
        h.a_tilt[i] = -30.0f + 10.0f * float(i);
        h.pixelsize[i] = 0.025f;
    }
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const int dx = x - 12 - z % 2, dy = y - 10;
                short v = short((x * 5 + y * 11 + z * 3) % 40 - 8);
                if (dx * dx + dy * dy <= 2)
                    v = short(25000 - 3000 * (dx * dx + dy * dy));
                else if ((x + y + z) % 6 == 0 && (x * y) % 5 == 1)
                    v = short(900 + 100 * z);
                s->GetChunkPointer(unsigned(z))[y * nx + x] = v;
            }
    return s;
}

void expectReadAlike(const TyxMRCData& data, const std::string& fileName, const std::string& what)
{
    SCOPED_TRACE(what);
    const ReaderRun run = runIndependentReader("read_mrc.py", {fileName});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const auto shape = readerLines(run.output, "shape");
    const auto int16 = readerLines(run.output, "int16");
    const auto header = readerLines(run.output, "header");
    const auto numpy = readerLines(run.output, "numpy");
    const auto values = readerLines(run.output, "values");
    ASSERT_TRUE(shape.size() == 1 && int16.size() == 1 && header.size() == 1 && numpy.size() == 1 &&
                values.size() == 1)
        << run.output;

    EXPECT_EQ(shape[0], (std::vector<double>{double(data.GetDimSize(2)), double(data.GetDimSize(1)),
                                             double(data.GetDimSize(0))}));
    EXPECT_EQ(int16[0], std::vector<double>{1});
    const std::vector<short> stored = storedVoxels(data);
    EXPECT_EQ(values[0], std::vector<double>(stored.begin(), stored.end()));

    // The header's density fields against the statistics numpy takes from the data it read.
    ASSERT_EQ(header[0].size(), 4u);
    ASSERT_EQ(numpy[0].size(), 4u);
    const char* names[] = {"minimum", "maximum", "mean", "rms"};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(header[0][i], numpy[0][i], 1e-6 * std::max(1.0, std::fabs(numpy[0][i]))) << names[i];
    // and against the data set they were written from.
    EXPECT_EQ(header[0][0], data.header.amin);
    EXPECT_EQ(header[0][3], data.header.rms);
}

}  // namespace

TEST(InterchangeMrc, MrcfileReadsTheTiltSeriesAndTheVolumeAsWritten)
{
    KRV_REQUIRE_DEPENDENCY(!systemPython3().empty(), "Debian's python3 (/usr/bin/python3) is not installed");
    const DataSetPtr recorded = tiltSeries();
    TyxMRCstemProcessing processing;
    testing::internal::CaptureStdout();  // the centre search and the histogram print their notes
    const DataSetPtr centred(processing.step2_CenterShift(recorded.get(), true));
    const DataSetPtr volume(centred ? processing.recoByAngle(centred.get(), 0.0, 0, true) : nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(centred);
    ASSERT_TRUE(volume);

    ScratchDir dir;
    TyxMRCFileHandler handler;
    const std::string seriesFile = dir.file("series.mrc"), volumeFile = dir.file("volume.mrc");
    ASSERT_TRUE(handler.writeMRCFile(centred.get(), seriesFile));
    ASSERT_TRUE(handler.writeMRCFile(volume.get(), volumeFile));
    expectReadAlike(*centred, seriesFile, "centred tilt series");
    expectReadAlike(*volume, volumeFile, "reconstructed volume");
}
