#include "link/RTLogDownload.h"

#include "link/InstrumentFileService.h"
#include "link/RTLogDatabase.h"
#include "link/RealTimeLog.h"
#include "link/RealTimeLogExport.h"
#include "platform/NextFileName.h"

#include <filesystem>

namespace
{

using Result = RTLogDownloadResult;

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Continues the download of `row`; false when the row cannot be continued (it is then forgotten
// with its file) and a fresh download should follow.
bool Resume(DataLoggerTransfer& loggers, InstrumentFileService& files, RTLogDatabase& db,
            const RTLogDatabase::Row& row, const std::string& logFile, const TransferCallback& report,
            std::time_t now, Result& result)
{
    const std::string path = db.PartialFilePath(row.fileName);
    // Where to go on is read from the CSV file itself, which is the truth about what it holds.
    const int64_t offset = path.empty() ? -1 : RealTimeLog::CsvResumeOffset(path, row.fileSize);
    if (offset < 0) {
        if (!path.empty())
            RemoveFile(path);
        db.Remove(row.id);
        return false;
    }
    int32_t total = 0;
    int32_t done = 0;
    const int rc = RealTimeLog::ResumeRealTimeLogExport(loggers, files, logFile, path, report,
                                                        int32_t(offset), total, done);
    switch (rc) {
    case RealTimeLog::kExportComplete:
        db.Remove(row.id);
        if (total == row.fileSize) {
            result = {Result::kComplete, path};
            return true;
        }
        RemoveFile(path); // the log changed under the download
        return false;
    case RealTimeLog::kExportBroken:
        db.Update(row.id, now, row.fileSize, done);
        result = {Result::kFailed, {}};
        return true;
    case RealTimeLog::kExportLinkLost:
        db.Update(row.id, now, row.fileSize, done > 0 ? done : offset);
        result = {Result::kLinkLost, {}};
        return true;
    default:
        result = {Result::kFailed, {}};
        return true;
    }
}

} // namespace

RTLogDownloadResult DownloadRealTimeLog(DataLoggerTransfer& loggers, InstrumentFileService& files,
                                        RTLogDatabase& db, const RTLogEntry& log,
                                        const TransferCallback& report, std::time_t now)
{
    const std::string logFile = RealTimeLog::SampleFileName(log.number);
    const int32_t size = files.GetInstrumentFileSize(logFile);
    Result result;
    if (size > 0) {
        // Rows may share a unique id; only the one made from a log of this size can go on.
        for (const RTLogDatabase::Row& row : db.RowsOf(log.uniqueId)) {
            if (row.fileSize == size && Resume(loggers, files, db, row, logFile, report, now, result))
                return result;
        }
    }

    const std::string csv =
        torvo::NextFreeFileName(db.Folder(), RTLogDatabase::kPartialPrefix, RTLogDatabase::kPartialExtension);
    if (csv.empty())
        return {Result::kFailed, {}};
    const int64_t row = db.Add(log.uniqueId, now, csv, size, 0);
    int32_t total = 0;
    int32_t done = 0;
    const int rc = RealTimeLog::ExportRealTimeLog(loggers, files, logFile, csv, report, total, done);
    switch (rc) {
    case RealTimeLog::kExportComplete:
    case RealTimeLog::kExportNothing:
        if (row)
            db.Remove(row);
        // An empty log gives an empty file; a CSV file that could not be made gives nothing.
        if (Exists(csv))
            return {Result::kComplete, csv};
        return {Result::kFailed, {}};
    case RealTimeLog::kExportBroken:
        if (row)
            db.Update(row, now, total, done);
        return {Result::kFailed, {}};
    default:
        if (row && Exists(csv) && total > 0) {
            db.Update(row, now, total, done);
        } else {
            if (row)
                db.Remove(row);
            RemoveFile(csv);
        }
        return {Result::kLinkLost, {}};
    }
}
