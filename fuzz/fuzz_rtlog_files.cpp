// The real-time log files as the instrument (or a damaged disk) might hold them: table files,
// sample files, a partial CSV file, and a partial-file name read back from the download database.
// No input may crash them, and what they accept must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/RTLogDatabase.h"
#include "link/RealTimeLog.h"
#include "link/RealTimeLogExport.h"

namespace
{

// Set once by Database(); the partial CSV file of mode 2 is written into this folder, so
// Database() must have run before g_dir is used.
std::string g_dir;

RTLogDatabase& Database()
{
    // The function-local static makes this run once per process: a fresh folder from mkdtemp, its
    // removal registered for exit, and a database opened at g_dir + "/RTL", aborting if that
    // fails.
    static RTLogDatabase* db = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-fuzz-rtlog-XXXXXX").string();
        g_dir = ::mkdtemp(tmpl.data());
        // Removes the folder and everything in it at exit; the error code swallows any failure.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dir, ec);
        });
        auto* d = new RTLogDatabase;
        if (!d->Open(g_dir + "/RTL", 0, nullptr))
            std::abort();
        return d;
    }();
    return *db;
}

} // namespace

// Input: a mode byte, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    // The mode byte modulo 4 picks the target, e.g. 0x06 gives 2, the partial CSV file.
    switch (data[0] % 4) {
    case 0: {
        const auto entries = RealTimeLog::ParseTable(bytes);
        if (!entries)
            break;
        // Round trip: a table rebuilt from accepted entries must parse again to as many entries
        // with the same number, description and start time.
        const auto again = RealTimeLog::ParseTable(RealTimeLog::BuildTable(*entries));
        if (!again || again->size() != entries->size())
            std::abort();
        for (size_t i = 0; i < entries->size(); ++i)
            if ((*again)[i].number != (*entries)[i].number ||
                (*again)[i].description != (*entries)[i].description ||
                (*again)[i].startTime != (*entries)[i].startTime)
                std::abort();
        break;
    }
    case 1: {
        std::string lines;
        RealTimeLog::AppendCsvLines(bytes.data(), bytes.size(), lines);
        size_t count = 0;
        // Counts CRLF line ends; the count must equal the whole samples in the input, so a
        // trailing partial sample adds no line.
        for (size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos; at += 2)
            ++count;
        if (count != bytes.size() / RealTimeLog::kSampleSize)
            std::abort();
        break;
    }
    case 2: {
        // Called only so that g_dir exists before the file is written.
        Database();
        const std::string path = g_dir + "/partial.csv";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const int64_t offset = RealTimeLog::CsvResumeOffset(path, int64_t(bytes.size()) * 12);
        // The length is read after the call, so the checks hold for the file as the call leaves
        // it: an offset that is a non-negative multiple of 12, and a newline as the last byte of
        // any non-empty file.
        const auto length = std::filesystem::file_size(path);
        if (offset < 0 || offset % 12 != 0 || (length > 0 && bytes[length - 1] != '\n'))
            std::abort();
        break;
    }
    default: {
        RTLogDatabase& db = Database();
        // A path made from an arbitrary name must be empty or start with the database folder
        // followed by "/rtl".
        const std::string path = db.PartialFilePath(std::string(bytes.begin(), bytes.end()));
        if (!path.empty() && path.rfind(db.Folder() + "/rtl", 0) != 0)
            std::abort();
        break;
    }
    }
    return 0;
}
