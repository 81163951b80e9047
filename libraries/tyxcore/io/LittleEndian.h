// Little-endian byte codec for the binary file formats: explicit, field by field, independent of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace LittleEndian {

// True when the host stores numbers in file order, so whole voxel blocks need no conversion.
constexpr bool hostIsLittleEndian = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

inline std::uint16_t readU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int16_t readInt16(const unsigned char* p) { return static_cast<std::int16_t>(readU16(p)); }
inline std::int32_t readInt32(const unsigned char* p) { return static_cast<std::int32_t>(readU32(p)); }

inline float readFloat32(const unsigned char* p)
{
    const std::uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void writeU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void writeU32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFFu);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xFFu);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void writeInt16(unsigned char* p, std::int16_t v) { writeU16(p, static_cast<std::uint16_t>(v)); }
inline void writeInt32(unsigned char* p, std::int32_t v) { writeU32(p, static_cast<std::uint32_t>(v)); }

inline void writeFloat32(unsigned char* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    writeU32(p, bits);
}

// Converts a block of int16 values between file order and host order, in place.
// On a little-endian host the bytes already are in file order and nothing is done.
inline void convertInt16Block(std::int16_t* values, std::size_t count)
{
    if constexpr (!hostIsLittleEndian) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = readInt16(bytes + 2 * i);
    }
    (void)values;
    (void)count;
}

// Encodes int16 values into file order; on a little-endian host a plain copy.
inline void encodeInt16Block(const std::int16_t* values, std::size_t count, unsigned char* out)
{
    if constexpr (hostIsLittleEndian) {
        std::memcpy(out, values, count * sizeof(std::int16_t));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            writeInt16(out + 2 * i, values[i]);
    }
}

}  // namespace LittleEndian
