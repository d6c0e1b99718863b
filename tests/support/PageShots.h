#pragma once
// The folder that TORVO_PAGE_SHOTS names, where tests leave pictures for a person to look at: made,
// with the folders on its way, when it is missing, so that the pictures' commands work on a fresh
// machine. Empty when the variable is unset or empty (no pictures then).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline std::string PageShotsFolder()
{
    const char* folder = std::getenv("TORVO_PAGE_SHOTS");
    if (!folder || !*folder)
        return {};
    // A folder that cannot be made shows as the pictures' saves failing, each named.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}
