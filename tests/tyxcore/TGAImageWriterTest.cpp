// TGA writer: exact bytes of the header and pixels, refused depths and sizes, unwritable files.
#include "tyxcore/image/TyxTGAImageWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace {

// Builds the 18-byte TGA header a test expects: image type 2 (uncompressed true colour), then
// width and height as 16-bit numbers with the low byte first, then the bits per pixel; all other
// bytes stay zero. A width of 3 becomes the bytes 3, 0. Sizes must not exceed 65535, since two
// bytes hold no more.
std::string header(unsigned width, unsigned height, unsigned bits)
{
    std::string h(18, '\0');
    h[2] = 2;
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(bits);
    return h;
}

// Takes ints so that values above 127 can be listed without narrowing errors. The string carries
// its own length, so zero bytes inside the pixels are compared too.
std::string bytes(const std::vector<int>& values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The depth may be given in bits (24, 32) or in bytes (3, 4), and both must produce the same file
// depth. Red and blue trade places while alpha stays: 1,2,3,4 becomes 3,2,1,4.
TEST(TGAImageWriter, TrueColourImagesSwapRedAndBlue)
{
    const unsigned char rgb[] = {255, 0, 0, 0, 0, 255};
    const unsigned char rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        unsigned bits;
        const unsigned char* data;
        unsigned width, height, fileBits;
        std::string pixels;
    } cases[] = {
        {24, rgb, 2, 1, 24, bytes({0, 0, 255, 255, 0, 0})},
        {3, rgb, 1, 2, 24, bytes({0, 0, 255, 255, 0, 0})},
        {32, rgba, 2, 1, 32, bytes({3, 2, 1, 4, 7, 6, 5, 8})},
        {4, rgba, 1, 2, 32, bytes({3, 2, 1, 4, 7, 6, 5, 8})},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps a file left by the case before from passing the
        // comparison.
        ScratchDir dir;
        const std::string path = dir.file("image.tga");
        ASSERT_TRUE(TyxTGAImageWriter::WriteTga(path.c_str(), c.width, c.height, c.bits, c.data)) << c.bits;
        EXPECT_EQ(ScratchDir::read(path), header(c.width, c.height, c.fileBits) + c.pixels) << c.bits;
    }
}

TEST(TGAImageWriter, GreyImagePutsHeightBeforeWidthAndTheLowByteThreeTimes)
{
    ScratchDir dir;
    const std::string path = dir.file("grey.tga");
    // The call passes height 2 and then width 3, so the header must say 3 by 2. 300 is 256 + 44
    // and leaves 44, -1 leaves 255 and 256 leaves 0; the fourth byte of each pixel is a fixed 255.
    int values[] = {300, 0, 255, -1, 256, 7};
    ASSERT_TRUE(TyxTGAImageWriter::WriteTgaSimple(path.c_str(), 2, 3, values));
    const std::string expected = header(3, 2, 32) + bytes({44, 44, 44, 255, 0, 0, 0, 255, 255, 255, 255, 255,
                                                           255, 255, 255, 255, 0, 0, 0, 255, 7, 7, 7, 255});
    EXPECT_EQ(ScratchDir::read(path), expected);
}

TEST(TGAImageWriter, SizesUpToTheHeaderLimitAreWrittenExactly)
{
    ScratchDir dir;
    const std::string path = dir.file("wide.tga");
    // 65535 is the largest number a 16-bit header field can hold; a single row of that width keeps
    // the test image small.
    std::vector<int> values(65535, 1);
    ASSERT_TRUE(TyxTGAImageWriter::WriteTgaSimple(path.c_str(), 1, 65535, values.data()));
    const std::string file = ScratchDir::read(path);
    // The size is asserted before the header is cut out, so a short file stops the test here.
    ASSERT_EQ(file.size(), 18u + 4u * 65535u);
    EXPECT_EQ(file.substr(0, 18), header(65535, 1, 32));
}

TEST(TGAImageWriter, RefusalsWriteNoFile)
{
    ScratchDir dir;
    const std::string path = dir.file("refused.tga");
    // The buffers hold one pixel although some cases ask for 65536 or more, so a refusal has to
    // come before pixel data is read.
    const unsigned char pixel[4] = {};
    int value = 0;
    const struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, which lets both writers
        // share one table; each lambda uses the one of the two buffers that its writer takes.
        bool (*write)(const char*, const unsigned char*, int*);
        const char* message;
    } cases[] = {
        {"16 bits", [](const char* p, const unsigned char* d, int*) { return TyxTGAImageWriter::WriteTga(p, 1, 1, 16, d); },
         "[ERROR] Unsupported bit depth requested\n"},
        {"width 65536", [](const char* p, const unsigned char* d, int*) { return TyxTGAImageWriter::WriteTga(p, 65536, 1, 24, d); },
         "exceeds the TGA limit"},
        {"height 65536", [](const char* p, const unsigned char*, int* v) { return TyxTGAImageWriter::WriteTgaSimple(p, 65536, 1, v); },
         "exceeds the TGA limit"},
        {"width 2^32 - 1", [](const char* p, const unsigned char*, int* v) { return TyxTGAImageWriter::WriteTgaSimple(p, 1, 4294967295u, v); },
         "exceeds the TGA limit"},
        {"no pixels", [](const char* p, const unsigned char*, int*) { return TyxTGAImageWriter::WriteTga(p, 1, 1, 24, nullptr); },
         "no pixels given"},
    };
    for (const auto& c : cases) {
        // Capturing starts and ends around each call, so a message is matched against its own
        // case.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.write(path.c_str(), pixel, &value)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        // The cases share one path, so a file created by a refused call would be seen at once.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

TEST(TGAImageWriter, UnwritableFilesAreReported)
{
    ScratchDir dir;
    // The parent folders do not exist, so opening the file fails before anything is written.
    const std::string missing = dir.file("no/such/folder.tga");
    const unsigned char pixel[3] = {};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TyxTGAImageWriter::WriteTga(missing.c_str(), 1, 1, 24, pixel));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] could not save file \"" + missing + "\"\n");

    // On Linux this device can be opened but refuses data for lack of space, which reaches the
    // write failure that a missing folder cannot. Systems without it skip this part.
    if (std::filesystem::exists("/dev/full")) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(TyxTGAImageWriter::WriteTga("/dev/full", 1, 1, 24, pixel));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write"), std::string::npos);
        // Only regular files are removed after a failed write; the device stays.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

}  // namespace
