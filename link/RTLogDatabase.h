#pragma once
// The download database RTLDB.mdb (an SQLite file under that name) in the logger's folder: one
// Downloads row per interrupted download of a real-time log, so that the next download of the
// same log continues where it stopped. Statements bind every value; no text is ever spliced in.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct sqlite3;

class RTLogDatabase
{
  public:
    static constexpr const char* kFileName = "RTLDB.mdb";
    // Partial CSV files are "rtl" and five digits, in the logger's folder.
    static constexpr const char* kPartialPrefix = "rtl";
    static constexpr const char* kPartialExtension = "csv";
    static constexpr int64_t kStaleSeconds = 7 * 24 * 3600;

    struct Row {
        int64_t id = 0;
        std::string uniqueId;
        std::string startDownloadDate; // local time, "YYYY-MM-DD HH:MM:SS"
        std::string fileName;
        int64_t fileSize = 0;
        int64_t downloadedSize = 0;
    };

    RTLogDatabase() = default;
    ~RTLogDatabase();
    RTLogDatabase(const RTLogDatabase&) = delete;
    RTLogDatabase& operator=(const RTLogDatabase&) = delete;

    enum OpenResult {
        kFailed = 0,    // not open; `error` says why and the file is left as it is
        kOpened,        // the database there, or a new one where there was none
        kStartedAfresh, // the file was damaged, or a database of another layout: it was kept aside
                        // (`keptAs`) and a new one started, so the downloads interrupted before
                        // start from the beginning again
        kLocked,        // another program holds the database; nothing was changed
    };
    // Why Open gave kFailed, for the operator's message.
    enum Problem {
        kNoProblem = 0,
        kNoFolder,   // the folder cannot be made (or is not a folder)
        kNotAFile,   // a folder, a link or a special file has the database's name
        kCannotOpen, // the file cannot be opened, read or written (permissions, a full disk)
    };
    Problem LastProblem() const { return m_problem; }
    // Creates `folder` when missing, then creates the database in it (CreateResumeDatabase) or
    // opens it and purges the stale downloads (PurgeStaleDownloads).
    OpenResult Open(const std::string& folder, std::time_t now, std::string* error,
                    std::string* keptAs = nullptr);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& Folder() const { return m_folder; }

    // Forgets every download last touched seven days or more before `now`, deleting its partial
    // file. Returns the number of rows removed, -1 on a database error.
    int PurgeStaleDownloads(std::time_t now);

    std::vector<Row> RowsOf(uint32_t uniqueId);
    std::vector<Row> AllRows();
    // The new row's id, 0 on failure.
    int64_t Add(uint32_t uniqueId, std::time_t now, const std::string& fileName, int64_t fileSize,
                int64_t downloadedSize);
    bool Update(int64_t id, std::time_t now, int64_t fileSize, int64_t downloadedSize);
    bool Remove(int64_t id);
    // For tests and repairs: a row exactly as given.
    int64_t AddRaw(const Row& row);

    // The partial file a row names, as a path inside the folder: only a name of the program's own
    // pattern whose folder is the logger's folder, and only when it is a regular file (never a
    // link). Empty otherwise.
    std::string PartialFilePath(const std::string& fileName) const;
    // True for "rtl" followed by five digits and ".csv".
    static bool IsPartialFileName(const std::string& name);
    static std::string LocalTimeText(std::time_t t);

  private:
    // Opens (or with !exists creates) the file and makes it ready; an SQLite result code.
    int OpenFile(const std::string& path, bool exists, std::time_t now);
    bool Intact();
    // Only the two tables of our layout (or none yet): anything else is another program's file.
    bool OurLayout();
    // The primary code of the last failure, `otherwise` when none is recorded.
    int ErrorCode(int otherwise) const;
    // Keeps the failure of the statement that just failed (the first since the file was opened),
    // before a later statement or a rollback clears it.
    void KeepFailure();
    // SQLite's words for the failure behind `code`.
    std::string FailureText(int code) const;
    static std::string StampText(std::time_t t);
    bool Exec(const char* sql);
    bool CreateTables();

    sqlite3* m_db = nullptr;
    std::string m_folder;
    Problem m_problem = kNoProblem;
    int m_failedCode = 0; // SQLITE_OK
    std::string m_failedText;
};
