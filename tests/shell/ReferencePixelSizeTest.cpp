// The pixel size a volume takes from a reference MRC file: the binning rule and the files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "DataSetFiles.h"
#include "shell/ReferencePixelSize.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"

TEST(ReferencePixelSize, BinningFactorBetweenTheWidths)
{
    struct Case {
        int referenceWidth;
        int volumeWidth;
        int factor;
        double pixelSize;  // of a reference pixel size 0.5
    };
    const Case cases[] = {
        {2048, 512, 4, 2.0},   // the reference was taken unbinned: x 4
        {512, 2048, 4, 0.125}, // the reference was binned: / 4
        {1000, 768, 1, 0.5},   // integer division: no whole factor
        {512, 512, 1, 0.5},
        {1023, 512, 1, 0.5},
        {1024, 512, 2, 1.0},
        {300, 1000, 3, 0.5 / 3},
        {0, 512, 0, 0.0},      // a width of 0 gives no pixel size, not a division by zero
        {512, 0, 0, 0.0},
        {-4, 512, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.referenceWidth) + " / " + std::to_string(c.volumeWidth));
        int factor = -1;
        EXPECT_DOUBLE_EQ(scaleReferencePixelSize(0.5, c.referenceWidth, c.volumeWidth, &factor), c.pixelSize);
        EXPECT_EQ(factor, c.factor);
    }
    EXPECT_DOUBLE_EQ(scaleReferencePixelSize(0.5, 2048, 512, nullptr), 2.0);
}

TEST(ReferencePixelSize, ReadsTheFirstImagesPixelSizeOfTheReferenceHeader)
{
    ScratchDir scratch;
    auto reference = makeTiltSeriesFile(64, 8, 3, 0.25f);
    reference->header.pixelsize[1] = 9.0f;  // only the first image counts
    const std::string file = writeDataSet(*reference, scratch.file("reference.mrc"));
    LogRecorder log;
    EXPECT_FLOAT_EQ(referencePixelSize(file, 16), 1.0f);
    EXPECT_TRUE(log.contains("binning factor: 4\n pixel size: 1", KRV::Normal));
    EXPECT_FLOAT_EQ(referencePixelSize(file, 256), 0.0625f);
}

TEST(ReferencePixelSize, UnusableReferencesGiveZero)
{
    ScratchDir scratch;
    auto withoutPixelSize = makeTiltSeriesFile(64, 8, 3, 0.0f);
    auto notANumber = makeTiltSeriesFile(64, 8, 3, std::numeric_limits<float>::quiet_NaN());
    auto volume = makeVolumeFile(16, 16, 16, 16.0f);  // no extended header: no pixel size of a first image
    // Four times as wide as the volume below: its pixel size is multiplied by 4, beyond a float.
    auto nearFloatLimit = makeTiltSeriesFile(2048, 2, 1, 0.5f * std::numeric_limits<float>::max());
    struct Case {
        const char* name;
        std::string file;
        KRV::MessageType logged;
        const char* text;
    };
    const Case cases[] = {
        {"missing file", scratch.file("missing.mrc"), KRV::Error, "ERROR: Error while opening file"},
        {"folder", scratch.path(), KRV::Error, "ERROR: Error while opening file"},
        {"text file", scratch.write("notes.mrc", "pixel size 0.02\n"), KRV::Error, "too short for an MRC header"},
        {"pixel size 0", writeDataSet(*withoutPixelSize, scratch.file("zero.mrc")), KRV::Warning, "gives no pixel size"},
        {"pixel size NaN", writeDataSet(*notANumber, scratch.file("nan.mrc")), KRV::Warning, "gives no pixel size"},
        {"volume", writeDataSet(*volume, scratch.file("volume.mrc")), KRV::Warning, "gives no pixel size"},
        {"pixel size beyond a float once scaled", writeDataSet(*nearFloatLimit, scratch.file("huge.mrc")),
         KRV::Warning, "does not fit a pixel size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        EXPECT_EQ(referencePixelSize(c.file, 512), 0.0f);
        EXPECT_TRUE(log.contains(c.text, c.logged));
        EXPECT_FALSE(log.contains("binning factor", KRV::Normal));
    }
}

TEST(ReferencePixelSize, HeaderOfWidthZeroGivesZero)
{
    ScratchDir scratch;
    auto reference = makeTiltSeriesFile(64, 8, 3, 0.25f);
    const std::string file = writeDataSet(*reference, scratch.file("reference.mrc"));
    // nx is the first word of the file.
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        const char zero[4] = {0, 0, 0, 0};
        bytes.write(zero, 4);
    }
    LogRecorder log;
    EXPECT_EQ(referencePixelSize(file, 512), 0.0f);
    // The header reader itself refuses sizes that describe no data set.
    EXPECT_TRUE(log.contains("which describe no data set.", KRV::Error));
}
