#pragma once
// Converting an instrument's real-time log file into CSV lines on the PC, from the start or from
// an offset that an earlier, interrupted conversion reached.
#include "link/DataLoggerTransfer.h"

#include <cstdint>
#include <string>
#include <string_view>

class InstrumentFileService;

namespace RealTimeLog
{
enum ExportResult {
    kExportBroken = -2,   // a read or a write of the CSV failed part way; `done` is what the CSV holds
    kExportLinkLost = -1, // the instrument did not answer the listing, the open or the close
    kExportNothing = 0,   // the log is absent or empty, or the CSV file could not be opened
    kExportComplete = 1,
};

// Converts `logFile` into a new (or emptied) CSV file at `csvPath`, reporting the percent done
// through `report`. `total` receives the log's size, `done` the offset of the log that
// the CSV file holds, both 0 when the log was never opened.
int ExportRealTimeLog(DataLoggerTransfer& loggers, InstrumentFileService& files, std::string_view logFile,
                      const std::string& csvPath, const TransferCallback& report, int32_t& total,
                      int32_t& done);
// As ExportRealTimeLog, appending to the existing CSV file from `offset` of the log (a multiple of
// 12 no larger than the log). A missing CSV file gives kExportNothing.
int ResumeRealTimeLogExport(DataLoggerTransfer& loggers, InstrumentFileService& files,
                            std::string_view logFile, const std::string& csvPath,
                            const TransferCallback& report, int32_t offset, int32_t& total, int32_t& done);

// Where a resumed conversion of a log of `logSize` bytes continues: 12 bytes for every complete
// line of the CSV file. A trailing partial line (the program stopped mid-write) is cut off first.
// -1 when the file cannot be read or holds more lines than the log has samples.
int64_t CsvResumeOffset(const std::string& csvPath, int64_t logSize);
} // namespace RealTimeLog
