// The names in a folder, for tests that check what a run left behind.
#pragma once

#include <filesystem>
#include <set>
#include <string>

inline std::set<std::string> folderEntries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}
