#pragma once
// A private folder for the files a fuzz target needs besides its input: made on first use (in
// memory when it can be), removed with everything in it when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline const std::string& FuzzTempFolder(const char* stem)
{
    static const std::string folder = [stem] {
        // In memory where the system has such a folder: the programs under test write their files
        // durably (each synced to the disk), which on a disk would take most of every run.
        for (const std::filesystem::path& base :
             {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path()}) {
            std::string pattern = (base / (std::string(stem) + "-XXXXXX")).string();
            if (::mkdtemp(pattern.data()))
                return pattern;
        }
        std::abort();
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
