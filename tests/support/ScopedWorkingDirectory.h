// Makes a folder the working directory for one scope, for code that writes under fixed relative names.
#pragma once

#include <filesystem>
#include <string>

class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path m_previous;
};
