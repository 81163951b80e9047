// Builds MRC file bytes by hand in tests: little-endian values placed at explicit offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Independent of the library's codec on purpose: fixtures must not share a fault with the code they test.
class ByteBuilder {
public:
    explicit ByteBuilder(std::size_t size = 0) : m_bytes(size, '\0') {}

    ByteBuilder& u32(std::size_t at, std::uint32_t v)
    {
        grow(at + 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    ByteBuilder& i32(std::size_t at, std::int32_t v) { return u32(at, static_cast<std::uint32_t>(v)); }
    ByteBuilder& i16(std::size_t at, std::int16_t v)
    {
        grow(at + 2);
        const auto u = static_cast<std::uint16_t>(v);
        m_bytes[at] = static_cast<char>(u & 0xFF);
        m_bytes[at + 1] = static_cast<char>(u >> 8);
        return *this;
    }
    ByteBuilder& f32(std::size_t at, float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(at, bits);
    }
    ByteBuilder& f64(std::size_t at, double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(at, static_cast<std::uint32_t>(bits));
        return u32(at + 4, static_cast<std::uint32_t>(bits >> 32));
    }
    ByteBuilder& text(std::size_t at, const std::string& s)
    {
        grow(at + s.size());
        m_bytes.replace(at, s.size(), s);
        return *this;
    }
    ByteBuilder& append(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    ByteBuilder& appendZeros(std::size_t n)
    {
        m_bytes.append(n, '\0');
        return *this;
    }
    ByteBuilder& appendInt16(const std::vector<std::int16_t>& values)
    {
        for (std::int16_t v : values)
            i16(m_bytes.size(), v);
        return *this;
    }

    std::size_t size() const { return m_bytes.size(); }
    const std::string& bytes() const { return m_bytes; }

private:
    void grow(std::size_t n)
    {
        if (m_bytes.size() < n)
            m_bytes.resize(n, '\0');
    }
    std::string m_bytes;
};

// The parts of a small MRC file that the tests vary.
struct MrcFixture {
    std::int32_t nx = 4, ny = 3, nz = 2;
    std::int32_t next = 0;
    std::int32_t mode = 1;  // 16-bit integers, as the system reads and writes them
    float xlen = 8.0f;
    // Per slice, the values written to record bytes 0 (tilt angle) and 44 (pixel size).
    std::vector<float> tilts;
    std::vector<float> pixelSizes;
    // Records are written for these many slices (default: tilts.size()).
    int recordsWritten = -1;
    // Bytes written between the header and the voxels (default: next).
    std::int64_t extendedBytes = -1;
    std::vector<std::int16_t> voxels;  // default: 0, 1, 2, ... of nx*ny*nz values

    static std::int16_t voxelAt(std::size_t i) { return static_cast<std::int16_t>(i * 7 % 1000 - 300); }

    std::vector<std::int16_t> voxelValues() const
    {
        if (!voxels.empty())
            return voxels;
        std::vector<std::int16_t> v(static_cast<std::size_t>(nx) * ny * nz);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = voxelAt(i);
        return v;
    }

    std::string bytes() const
    {
        ByteBuilder b(1024);
        b.i32(0, nx).i32(4, ny).i32(8, nz).i32(12, mode).f32(40, xlen).i32(92, next);
        const int records = recordsWritten >= 0 ? recordsWritten : static_cast<int>(tilts.size());
        ByteBuilder ext;
        for (int s = 0; s < records; ++s) {
            const std::size_t at = static_cast<std::size_t>(s) * 152;
            ext.u32(at + 148, 0);  // whole record present
            if (s < static_cast<int>(tilts.size()))
                ext.f32(at, tilts[static_cast<std::size_t>(s)]);
            if (s < static_cast<int>(pixelSizes.size()))
                ext.f32(at + 44, pixelSizes[static_cast<std::size_t>(s)]);
        }
        const std::int64_t gap = extendedBytes >= 0 ? extendedBytes : (next > 0 ? next : 0);
        std::string e = ext.bytes();
        e.resize(static_cast<std::size_t>(gap), '\0');
        b.append(e);
        b.appendInt16(voxelValues());
        return b.bytes();
    }
};

// Files in the layouts other programs write, byte for byte as they leave them.
namespace PeerMrc {

// An MRC2014 header as microscope software writes it: 16-bit values, the cell of the pixel size,
// axes 1 2 3, the extended-header type and format version, "MAP " and the little-endian stamp.
inline ByteBuilder mrc2014Header(int nx, int ny, int nz, std::int32_t next, const std::string& exttyp, float angstromPerPixel)
{
    ByteBuilder b(1024);
    b.i32(0, nx).i32(4, ny).i32(8, nz).i32(12, 1).i32(28, nx).i32(32, ny).i32(36, nz);
    b.f32(40, angstromPerPixel * float(nx)).f32(44, angstromPerPixel * float(ny)).f32(48, angstromPerPixel * float(nz));
    b.f32(52, 90.0f).f32(56, 90.0f).f32(60, 90.0f).i32(64, 1).i32(68, 2).i32(72, 3);
    b.f32(76, -300.0f).f32(80, 699.0f).f32(84, 200.0f).i32(92, next);
    b.text(104, exttyp).i32(108, 20140).text(208, "MAP ").u32(212, 0x00004444).i32(220, 1);
    b.text(224, "Fake microscope software, a tilt series");
    return b;
}

inline std::vector<std::int16_t> patternVoxels(int count)
{
    std::vector<std::int16_t> v(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = MrcFixture::voxelAt(i);
    return v;
}

// Each slice's 768-byte FEI1 record (EPU's metadata version 0): size and version, the high tension
// (V), the alpha tilt (degrees) as a double at byte 100, the pixel size (m) as doubles at 156 and 164.
inline std::string fei1Series(const std::vector<double>& tilts)
{
    const int nx = 16, ny = 16, nz = int(tilts.size());
    ByteBuilder b = mrc2014Header(nx, ny, nz, 768 * nz, "FEI1", 0.02f);
    for (int s = 0; s < nz; ++s) {
        const std::size_t at = 1024 + std::size_t(s) * 768;
        b.i32(at, 768).i32(at + 4, 0).u32(at + 8, 0xFFFFFFFFu).f64(at + 84, 300000.0).f64(at + 100, tilts[std::size_t(s)]);
        b.f64(at + 156, 2e-12).f64(at + 164, 2e-12).i32(at + 764, 0);
    }
    b.appendInt16(patternVoxels(nx * ny * nz));
    return b.bytes();
}

// A 16 x 16 x 3 series as a big-endian machine writes it: every number most significant byte
// first, the map word, and the machine stamp 0x11 0x11 0x00 0x00 of big-endian values.
inline std::string bigEndianFile()
{
    std::string b(1024, '\0');
    const auto be32 = [&b](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    const auto beFloat = [&be32](std::size_t at, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        be32(at, bits);
    };
    be32(0, 16);
    be32(4, 16);
    be32(8, 3);
    be32(12, 1);
    be32(28, 16);
    be32(32, 16);
    be32(36, 3);
    beFloat(40, 16.0f);
    beFloat(44, 16.0f);
    beFloat(48, 3.0f);
    for (std::size_t at : {52u, 56u, 60u})
        beFloat(at, 90.0f);
    be32(64, 1);
    be32(68, 2);
    be32(72, 3);
    b.replace(208, 4, "MAP ");
    b.replace(212, 4, std::string("\x11\x11\0\0", 4));
    for (int i = 0; i < 16 * 16 * 3; ++i) {
        const std::uint16_t v = std::uint16_t(i % 100);
        b += char(v >> 8);
        b += char(v & 0xFF);
    }
    return b;
}

}  // namespace PeerMrc
