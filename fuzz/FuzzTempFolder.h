#pragma once
// A private folder for the files a fuzz target needs besides its input: made under the temporary
// folder on first use, removed with everything in it when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::string& FuzzTempFolder(const char* stem)
{
    static const std::string folder = [stem] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    static const bool removed = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    static_cast<void>(removed);
    return folder;
}
