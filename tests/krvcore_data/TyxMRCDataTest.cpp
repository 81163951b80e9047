// The data set: creation by Create3D, ownership of the histogram, and the two header prints.
#include "krvcore/data/TyxMRCData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "support/LogRecorder.h"

namespace {

// Keeps only the texts, in the order they were logged, so that one comparison checks wording,
// number and order of the messages together. Type and debug type are dropped and must be checked
// on the entries themselves.
std::vector<std::string> textsOf(const LogRecorder& log)
{
    std::vector<std::string> texts;
    for (const auto& e : log.entries)
        texts.push_back(e.text);
    return texts;
}

}  // namespace

// These are compile-time checks: a violation stops the build, and the body does nothing at run
// time. The data set deletes the histogram its raw pointer m_vostHist refers to, so a memberwise
// copy would have two owners deleting the same object.
TEST(TyxMRCData, CopyingIsForbidden)
{
    static_assert(!std::is_copy_constructible_v<TyxMRCData>);
    static_assert(!std::is_copy_assignable_v<TyxMRCData>);
    static_assert(std::has_virtual_destructor_v<TyxMRCData>);
}

TEST(TyxMRCData, AZeroSizeGivesNullAndOnlyTheOpeningMessage)
{
    // A zero in each position alone, then in all three, so that a check that skips one dimension
    // shows up.
    const unsigned int cases[][3] = {{0, 5, 5}, {5, 0, 5}, {5, 5, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        // A new recorder for each case keeps the expected count at one message per call.
        LogRecorder log;
        EXPECT_EQ(TyxMRCData::Create3D(c[0], c[1], c[2]), nullptr) << c[0] << ' ' << c[1] << ' ' << c[2];
        // Must be an ASSERT: with an empty log, entries[0] below would be read out of range.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text, ">> TyxMRCData* Create3D");
        EXPECT_EQ(log.entries[0].type, KRV::Debug);
        EXPECT_EQ(log.entries[0].debugType, KRV::ObjectControl);
    }
}

TEST(TyxMRCData, Create3DHoldsOneChunkPerSlice)
{
    LogRecorder log;
    // Create3D returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(64, 48, 21));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(textsOf(log), (std::vector<std::string>{">> TyxMRCData* Create3D", "<< TyxMRCData* Create3D"}));
    EXPECT_EQ(data->GetDims(), (std::vector<unsigned int>{64, 48, 21}));
    // 64 * 48 * 21 = 64512 elements in all, held as 21 chunks of 64 * 48 = 3072.
    EXPECT_EQ(data->GetDataSize(), 64u * 48u * 21u);
    EXPECT_EQ(data->GetStorageMethod(), SliceChunks);
    EXPECT_EQ(data->GetChunkCount(), 21u);
    EXPECT_EQ(data->GetChunkSize(), 64u * 48u);
    EXPECT_EQ(data->m_vostHist, nullptr);
    // The sizes given to Create3D reach the array but not the header, which starts at zero. Code
    // that makes a data set in memory has to set nx, ny and nz itself before anything relies on
    // them.
    EXPECT_EQ(data->header.nx, 0);
    EXPECT_EQ(data->header.next, 0);

    // Each slice is one block of its own: a whole image can be handed on without copying.
    for (unsigned int z = 0; z + 1 < data->GetChunkCount(); ++z)
        EXPECT_NE(data->GetChunkPointer(z), data->GetChunkPointer(z + 1));
}

TEST(TyxMRCData, SizesThatCannotBeHeldGiveNull)
{
    // 2^16 * 2^16 * 2 elements exceed the 32-bit element count of the array.
    testing::internal::CaptureStderr();
    // No size is zero here, so this is a different path from the zero-size case. The product is
    // 2^33, which wraps to 0 in 32-bit arithmetic, so a check on the wrapped product alone would
    // see an empty array.
    EXPECT_EQ(TyxMRCData::Create3D(65536, 65536, 2), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not allocate"), std::string::npos);
}

TEST(TyxMRCData, DeletingReleasesTheHistogramAndTheVoxels)
{
    // The sanitizer build's leak check makes this test fail when either is kept.
    TyxMRCData* data = TyxMRCData::Create3D(4, 4, 2);
    ASSERT_NE(data, nullptr);
    std::fill_n(data->GetChunkPointer(0), data->GetChunkSize(), short(3));
    // The data set takes ownership of this histogram. The test must not delete it as well, or it
    // would be freed twice.
    data->m_vostHist = new TyxHistogram<short>(data, 256, {});
    TyxArray<short>* asArray = data;
    delete asArray;  // through the base: the destructor is virtual
}

TEST(TyxMRCData, HeaderPrintListsEveryPrintedFieldInOrder)
{
    // One voxel is enough: the print takes its numbers from the header, which may announce 512 x
    // 256 x 121 while the array holds a single element.
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(1, 1, 1));
    mrcH& h = data->header;
    h.nx = 512; h.ny = 256; h.nz = 121; h.mode = 1;
    h.nxstart = -1; h.nystart = 2; h.nzstart = 3;
    h.mx = 512; h.my = 256; h.mz = 121;
    // 1234567 has seven digits and is expected as 1.23457e+06, which pins the print to six
    // significant digits.
    h.xlen = 1.5f; h.ylen = 2.25f; h.zlen = 1234567.0f;
    h.alpha = 90.0f; h.beta = 89.5f; h.gamma = 120.0f;
    h.mapc = 1; h.mapr = 2; h.maps = 3;
    h.amin = -32768.0f; h.amax = 32767.0f; h.amean = 0.1f;
    h.ispg = -2; h.nsymbt = 7; h.next = 18392; h.creatid = -5;
    // Four bytes include the terminating zero, so the print has to stop after "abc" although the
    // field is longer.
    std::memcpy(h.unused1, "abc", 4);
    h.nint = 8; h.nreal = 19;
    std::memcpy(h.unused2, "1234567890123456789012345678", 28);  // full, no terminating zero
    h.idtype = 11; h.lens = -12; h.nd1 = 13; h.nd2 = 14; h.vd1 = 15; h.vd2 = -16;
    // Gives -60, -36, -12, 12, 36 and 60, all exact in float, so they print without decimals.
    for (int i = 0; i < 6; ++i)
        h.tiltangles[i] = -60.0f + 24.0f * i;
    h.xorgin = 0.5f; h.yorgin = -0.25f; h.zorgin = 1e-7f;
    std::memcpy(h.cmap, "MAP ", 4);
    // The zeros end the printed stamp after "DA", whereas the blank at the end of "MAP " is a
    // character like the others and stays.
    std::memcpy(h.stamp, "DA\0\0", 4);
    h.rms = 3.0f; h.nlabl = 1;
    std::memcpy(h.labl, "label \xe9", 8);  // a Latin-1 byte stays one byte
    // Not printed:
    h.binning = 4; h.m_pixelsize = 9.0f; h.cellBaseVectors[0] = 7.0f; h.a_tilt[0] = 3.0f;

    // Created after the data set, so that the two messages of Create3D are not in this log and the
    // whole print counts as one entry.
    LogRecorder log;
    data->print_MRCHeader();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, KRV::Normal);
    EXPECT_EQ(log.entries[0].debugType, KRV::Information);
    const std::string expected =
        " --------------------  printMRCHeader --------------- \n"
        " ---------------------------------------------------- \n"
        "Number of columns/rows/sections (nx,ny,nz): 512 256 121\n"
        "Mode: 1\n"
        "First column/row/section in map(default 0): -1 2 3\n"
        "Number of intervals along X,Y,Z: 512 256 121\n"
        "Cell dimensions (Angstroms): 1.5 2.25 1.23457e+06\n"
        "Cell angles (Degrees): 90 89.5 120\n"
        "Which axis corresponds to columns/rows/sections: 1 2 3\n"
        "Minimum density value: -32768\n"
        "Maximum density value: 32767\n"
        "Mean density value: 0.1\n"
        "ispg: -2\n"
        "nsymbt: 7\n"
        "next: 18392\n"
        "creatid: -5\n"
        "unused1[MRC_UNUSED_BLOCK1]: abc\n"
        "nint: 8\n"
        "nreal: 19\n"
        "unused2[MRC_UNUSED_BLOCK2]: 1234567890123456789012345678\n"
        "idtype: 11\n"
        "lens: -12\n"
        "nd1: 13\n"
        "nd2: 14\n"
        "vd1: 15\n"
        "vd2: -16\n"
        "tilt angles: \n"
        "0 : -60\n"
        "1 : -36\n"
        "2 : -12\n"
        "3 : 12\n"
        "4 : 36\n"
        "5 : 60\n"
        "xorgin: 0.5\n"
        "yorgin: -0.25\n"
        "zorgin: 1e-07\n"
        "cmap[4]: MAP \n"
        "stamp[4]: DA\n"
        "rms: 3\n"
        "nlabl: 1\n"
        "labl[800]: label \xe9\n";
    EXPECT_EQ(log.entries[0].text, expected);
}

TEST(TyxMRCData, FullTextFieldsPrintExactlyTheirBytes)
{
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(1, 1, 1));
    std::memcpy(data->header.cmap, "ABCD", 4);
    std::memcpy(data->header.stamp, "WXYZ", 4);
    std::memset(data->header.labl, 'L', sizeof data->header.labl);
    // The fields that follow hold no zero either: a print that ran on would show them.
    data->header.rms = -1.0f;
    LogRecorder log;
    data->print_MRCHeader();
    ASSERT_EQ(log.entries.size(), 1u);
    const std::string& text = log.entries[0].text;
    // The newlines on both sides matter: a byte too many or too few in either four-byte field
    // breaks the match.
    EXPECT_NE(text.find("\ncmap[4]: ABCD\nstamp[4]: WXYZ\nrms: -1\n"), std::string::npos);
    EXPECT_NE(text.find("\nlabl[800]: " + std::string(800, 'L') + "\n"), std::string::npos);
}

TEST(TyxMRCData, ExtendedHeaderPrintHasOneLinePerStoredSlice)
{
    const std::string heading =
        "----------------Extended Header -  Slice info -------------------: \n"
        "Slice NR:  a_tilt |  b_tilt | x_stage | y_stage | z_stage | defocus  | exp_time | mean_int | tiltaxis "
        "| pixelsize | magnification | microscope type  | gun type | lens type | D number of the microscope "
        "| high tension (kV)  | diffraction lens value \n"
        "---------------------------------------------------------: \n";
    std::unique_ptr<TyxMRCData> data(TyxMRCData::Create3D(1, 1, 1));
    mrcH& h = data->header;

    struct Case {
        int nz;
        // The heading has three lines, and each slice adds one: nz = 2 gives 5. Zero and negative
        // counts add none, and 450 slices stop at the 300 the header holds, giving 303.
        std::size_t lines;
    } cases[] = {{0, 3}, {-4, 3}, {2, 5}, {300, 303}, {450, 303}};
    for (const Case& c : cases) {
        h.nz = c.nz;
        LogRecorder log;
        data->print_Extended_MRCHeader();
        ASSERT_EQ(log.entries.size(), 1u);
        const std::string& text = log.entries[0].text;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind(heading, 0), 0u) << c.nz;
        EXPECT_EQ(std::size_t(std::count(text.begin(), text.end(), '\n')), c.lines) << c.nz;
    }

    // The seventeen printed values in order; the two reserved values are left out.
    h.nz = 2;
    // In header order, with the reserved arrays at index 5 and 6. Their values 6 and 7 for slice
    // 0, and -3 and -3.5 for slice 1, must be absent, so the expected lines jump from 5 to 8 and
    // from -2.5 to -4.
    float* arrays[] = {h.a_tilt, h.b_tilt, h.x_stage, h.y_stage, h.z_stage, h.reserved_1, h.reserved_2,
                       h.defocus, h.exp_time, h.mean_int, h.tiltaxis, h.pixelsize, h.magnification,
                       h.microscopeType, h.gunType, h.lensType, h.dNumber, h.highTension, h.diffLens};
    // Each array gets its own value, positive for slice 0 and negative for slice 1, so that
    // swapped columns or slices show. Halves are exact in float and print without rounding.
    for (int k = 0; k < 19; ++k) {
        arrays[k][0] = float(k + 1);
        arrays[k][1] = -0.5f * float(k + 1);
    }
    LogRecorder log;
    data->print_Extended_MRCHeader();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text,
              heading +
                  "Slice 0: 1 | 2 | 3 | 4 | 5 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 | 16 | 17 | 18 | 19\n"
                  "Slice 1: -0.5 | -1 | -1.5 | -2 | -2.5 | -4 | -4.5 | -5 | -5.5 | -6 | -6.5 | -7 | -7.5 | -8 "
                  "| -8.5 | -9 | -9.5\n");
}
