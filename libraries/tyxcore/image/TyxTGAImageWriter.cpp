/*
 * Encodes pixel arrays as TGA and saves them through TyxAtomicFile. Each public method checks the
 * size and the pixel pointer, then gives writeImage a lambda that turns a pixel index into that
 * pixel's file bytes. writeImage writes the header, fills and writes one row buffer at a time, and
 * takes its result from the final commit.
 */
#include "tyxcore/image/TyxTGAImageWriter.h"

#include <cstdint>
#include <iostream>
#include <vector>

// Header-only codec, shared with the core library's binary formats.
#include "tyxcore/io/LittleEndian.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr unsigned int kLargestSide = 65535;

bool sizeFits(const char* path, unsigned int width, unsigned int height)
{
    if (width <= kLargestSide && height <= kLargestSide)
        return true;
    std::cerr << "[ERROR] image size " << width << " x " << height << " exceeds the TGA limit of "
              << kLargestSide << " for \"" << (path ? path : "") << "\"" << std::endl;
    return false;
}

// Writes header and pixels; `pixel(i, out)` fills the file bytes of pixel i.
template <typename Pixel>
bool writeImage(const char* path, unsigned int width, unsigned int height, unsigned int bytesPerPixel,
                const Pixel& pixel)
{
    TyxAtomicFile file(path ? path : "");
    std::ofstream& out = file.stream();
    if (!file.isOpen()) {
        std::cerr << "[ERROR] could not save file \"" << (path ? path : "") << "\"" << std::endl;
        return false;
    }
    unsigned char header[kHeaderSize] = {};
    // Type 2 is uncompressed true colour. The fields left at zero mean no image id and no colour
    // map, so the pixels start right after the header.
    header[2] = 2;
    // The casts lose nothing because both callers have passed sizeFits. A width of 640 (0x0280) is
    // stored as the bytes 0x80, 0x02.
    LittleEndian::writeU16(header + 12, static_cast<std::uint16_t>(width));
    LittleEndian::writeU16(header + 14, static_cast<std::uint16_t>(height));
    header[16] = static_cast<unsigned char>(bytesPerPixel * 8);
    out.write(reinterpret_cast<const char*>(header), kHeaderSize);

    // One row at a time keeps the buffer small for any image the header can describe.
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    // The loop ends at the first failed write, so errno still belongs to that write when commit
    // records it.
    for (std::uint64_t y = 0; y < height && out; ++y) {
        for (std::uint64_t x = 0; x < width; ++x)
            pixel(y * width + x, row.data() + x * bytesPerPixel);
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(rowBytes));
    }
    // Also false when a row failed earlier. The path cannot be null here: a null one became an
    // empty target, which does not open.
    if (!file.commit()) {
        std::cerr << "[ERROR] could not write file \"" << path << "\"" << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool TyxTGAImageWriter::WriteTga(const char* path, unsigned int width, unsigned int height, unsigned int bits,
                                 const unsigned char* data)
{
    unsigned int bytesPerPixel = 0;
    // The depth may be given in bytes or in bits per pixel.
    if (bits == 3 || bits == 24)
        bytesPerPixel = 3;
    else if (bits == 4 || bits == 32)
        bytesPerPixel = 4;
    if (bytesPerPixel == 0) {
        std::cerr << "[ERROR] Unsupported bit depth requested" << std::endl;
        return false;
    }
    if (!sizeFits(path, width, height))
        return false;
    // With a side of 0 the lambda is not called, so null data is accepted and only a header is
    // written.
    if (!data && width != 0 && height != 0) {
        std::cerr << "[ERROR] no pixels given for \"" << (path ? path : "") << "\"" << std::endl;
        return false;
    }
    return writeImage(path, width, height, bytesPerPixel, [&](std::uint64_t i, unsigned char* out) {
        const unsigned char* in = data + i * bytesPerPixel;
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (bytesPerPixel == 4)
            out[3] = in[3];
    });
}

bool TyxTGAImageWriter::WriteTgaSimple(const char* path, unsigned int height, unsigned int width, int* values)
{
    if (!sizeFits(path, width, height))
        return false;
    if (!values && width != 0 && height != 0) {
        std::cerr << "[ERROR] no pixels given for \"" << (path ? path : "") << "\"" << std::endl;
        return false;
    }
    return writeImage(path, width, height, 4, [&](std::uint64_t i, unsigned char* out) {
        // Going through unsigned keeps the low byte of negative values too: -1 gives 255, 300
        // gives 44.
        const unsigned char grey = static_cast<unsigned char>(static_cast<unsigned int>(values[i]) & 0xFFu);
        out[0] = grey;
        out[1] = grey;
        out[2] = grey;
        out[3] = 255;
    });
}
