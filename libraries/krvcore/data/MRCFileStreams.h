// File-stream steps that the MRC readers and writers share: opening, length, reads that report what
// the file supplied, zero padding and the stream position for the log.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>
#include <system_error>

namespace MRCFileStreams {

using Clock = std::chrono::steady_clock;

inline double wholeSecondsSince(Clock::time_point start)
{
    return double(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

// The stream's position for the log, -1 once a read or seek has failed.
inline std::int64_t positionOf(std::istream& in) { return static_cast<std::int64_t>(in.tellg()); }
inline std::int64_t positionOf(std::ostream& out) { return static_cast<std::int64_t>(out.tellp()); }

// A folder opens like a file on Linux and then reads as empty; it is no MRC file.
inline bool openForReading(std::ifstream& file, const std::string& fileName)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored))
        return false;
    file.open(fileName, std::ios::in | std::ios::binary);
    return file.is_open();
}

inline std::int64_t lengthOf(std::ifstream& file)
{
    file.seekg(0, std::ios::end);
    const std::int64_t length = positionOf(file);
    file.clear();
    file.seekg(0, std::ios::beg);
    return length;
}

// Reads up to `count` bytes and returns how many the file supplied.
inline std::int64_t readBytes(std::ifstream& file, char* to, std::int64_t count)
{
    if (!file)
        return 0;
    file.read(to, static_cast<std::streamsize>(count));
    return static_cast<std::int64_t>(file.gcount());
}

inline bool writeZeros(std::ofstream& file, std::int64_t count)
{
    static const char zeros[4096] = {};
    while (count > 0 && file) {
        const std::int64_t n = std::min<std::int64_t>(count, sizeof zeros);
        file.write(zeros, static_cast<std::streamsize>(n));
        count -= n;
    }
    return bool(file);
}

}  // namespace MRCFileStreams
