#pragma once
// Downloading one real-time log into a complete CSV file in the logger's folder, continuing an
// interrupted download of the same log when the instrument still holds it unchanged. A download
// is recorded in the database before it starts, so that a download cut short by anything (the
// instrument pulled, the program ended) continues where the CSV file stops.
#include "link/DataLoggerTransfer.h"

#include <cstdint>
#include <ctime>
#include <string>

class InstrumentFileService;
class RTLogDatabase;
struct RTLogEntry;

struct RTLogDownloadResult {
    enum Outcome {
        kLinkLost, // the instrument did not answer
        kFailed,   // the transfer or the CSV file failed; an interrupted download is kept to continue
        kComplete, // `csvPath` holds the whole log (empty for an empty log); the caller deletes it
    };
    Outcome outcome = kFailed;
    std::string csvPath;
};

RTLogDownloadResult DownloadRealTimeLog(DataLoggerTransfer& loggers, InstrumentFileService& files,
                                        RTLogDatabase& database, const RTLogEntry& log,
                                        const TransferCallback& report, std::time_t now);
