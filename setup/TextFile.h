#pragma once
// What every reader of the installer's small text files shares: reading the whole file and
// walking it line by line.
#include <filesystem>
#include <string>
#include <string_view>

namespace torvo::setup
{

struct FileText {
    enum Status { Read, Missing, Failed };
    Status status = Read;
    std::string bytes;
    std::string error; // for Missing and Failed
};

FileText ReadWholeFile(const std::filesystem::path& path);

// Calls `visit(line, number)` for each line of `bytes` (split at LF, without it; numbered from 1)
// until it returns false; returns whether every line was visited.
template <typename Visit> bool ForEachLine(std::string_view bytes, Visit visit)
{
    size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        if (!visit(bytes.substr(start, end - start), ++number))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace torvo::setup
