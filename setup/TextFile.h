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

// A reader's answer: read, or refused at `line` (from 1; 0 for the file as a whole) because of
// `error`.
struct TextFileResult {
    bool ok = true;
    int line = 0;
    std::string error;
};

// Refuses line `number` into `result`, its number in front of the reason; gives false, so that
// `return refuse(why);` ends a ForEachLine walk.
struct LineRefusal {
    TextFileResult& result;
    int number;
    bool operator()(const std::string& why) const
    {
        result = {false, number, "line " + std::to_string(number) + ": " + why};
        return false;
    }
};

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
