// Removal of what a failed write left behind, so that no half-written file is taken for a whole one.
#pragma once

#include <filesystem>
#include <string>

// Only a regular file is removed: a write to a device or a pipe that failed leaves it in place.
inline void removeIncompleteFile(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
        std::filesystem::remove(path, ignored);
}
