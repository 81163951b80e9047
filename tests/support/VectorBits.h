// The bit patterns of a vector's three doubles, so that comparing two vectors also tells a zero's
// sign and one not-a-number from another.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

inline std::array<std::uint64_t, 3> vectorBits(const double* d)
{
    std::array<std::uint64_t, 3> bits{};
    std::memcpy(bits.data(), d, sizeof bits);
    return bits;
}
