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
