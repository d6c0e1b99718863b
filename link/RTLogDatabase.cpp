/*
 * Keeps a SQLite database of interrupted downloads in one folder. Open makes the folder and checks
 * that an existing file is intact and holds only the Downloads and Dates tables. If the file is
 * damaged or of another layout, Open moves it aside with its journal and starts a new one. On an
 * existing file, opening ends with a purge that drops stale rows and their partial CSV files
 * inside one transaction. The row methods each prepare, bind and step one statement on the open
 * connection. The first failing statement's code and message are held in m_failedCode and
 * m_failedText, so later statements or a rollback cannot change what Open reports.
 */
#include "link/RTLogDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

namespace
{

namespace fs = std::filesystem;

// Owns a prepared statement and finalizes it when it leaves scope, so early returns never leave
// one behind.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Null when there is no connection or the SQL does not prepare; every caller treats null as a
// failed step.
Statement Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return Statement(s);
}

void BindText(sqlite3_stmt* s, int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as LocalTimeText's result
    // may die before the step; the explicit length keeps any embedded NUL.
    sqlite3_bind_text(s, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* s, int column)
{
    const unsigned char* text = sqlite3_column_text(s, column);
    // A NULL column reads as an empty string.
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

fs::path Normal(const std::string& path)
{
    // For example "logs/./a/" becomes "logs/a/" and then "logs/a", so m_folder and a row's parent
    // path compare equal however they were spelled.
    fs::path p = fs::path(path).lexically_normal();
    // "a/b/" and "a/b" name the same folder.
    if (!p.has_filename() && p.has_parent_path())
        p = p.parent_path();
    return p;
}

std::string LocalTime(std::time_t t, const char* format, const char* otherwise)
{
    // localtime_r fills the caller's struct; when conversion fails the fixed fallback text is
    // returned instead.
    std::tm local{};
    if (!localtime_r(&t, &local))
        return otherwise;
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// A result of OpenFile besides SQLite's: the file is a database, but not of our layout.
constexpr int kOtherLayout = -1;

bool SameName(const std::string& a, const char* b)
{
    // SQLite's names do not depend on case.
    return sqlite3_stricmp(a.c_str(), b) == 0;
}

// rowid comes first and becomes Row::id; the column order must match the indexes ReadRows reads.
constexpr const char* kSelectRows =
    "SELECT rowid, UniqueID, StartDownloadDate, FileName, FileSize, DownloadedSize FROM Downloads";

std::vector<RTLogDatabase::Row> ReadRows(sqlite3_stmt* s)
{
    std::vector<RTLogDatabase::Row> rows;
    // Stops at SQLITE_DONE and at any error alike, so a failed step yields the rows read up to it.
    while (sqlite3_step(s) == SQLITE_ROW) {
        RTLogDatabase::Row r;
        r.id = sqlite3_column_int64(s, 0);
        r.uniqueId = ColumnText(s, 1);
        r.startDownloadDate = ColumnText(s, 2);
        r.fileName = ColumnText(s, 3);
        r.fileSize = sqlite3_column_int64(s, 4);
        r.downloadedSize = sqlite3_column_int64(s, 5);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

RTLogDatabase::~RTLogDatabase()
{
    Close();
}

void RTLogDatabase::Close()
{
    // sqlite3_open_v2 leaves a handle even when it fails, so Close also frees that; resetting m_db
    // makes a second Close do nothing.
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

// Without a connection this fails without recording anything; a failed statement is recorded by
// KeepFailure.
bool RTLogDatabase::Exec(const char* sql)
{
    if (!m_db)
        return false;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    KeepFailure();
    return false;
}

// IF NOT EXISTS makes this harmless on an existing file; the CHECK refuses an empty UniqueID but
// accepts the "0" marker the purge writes.
bool RTLogDatabase::CreateTables()
{
    return Exec("CREATE TABLE IF NOT EXISTS Downloads ("
                "UniqueID TEXT NOT NULL CHECK (length(UniqueID) > 0), "
                "StartDownloadDate TEXT NOT NULL, "
                "FileName TEXT NOT NULL, "
                "FileSize INTEGER NOT NULL, "
                "DownloadedSize INTEGER NOT NULL)") &&
           Exec("CREATE TABLE IF NOT EXISTS Dates (Date TEXT NOT NULL)");
}

RTLogDatabase::OpenResult RTLogDatabase::Open(const std::string& folder, std::time_t now, std::string* error,
                                              std::string* keptAs)
{
    Close();
    m_problem = kNoProblem;
    if (keptAs)
        keptAs->clear();
    // m_problem is set only for kFailed, so kLocked and kStartedAfresh leave LastProblem at
    // kNoProblem.
    auto fail = [&](OpenResult result, const std::string& why, Problem problem = kCannotOpen) {
        if (error)
            *error = why;
        if (result == kFailed)
            m_problem = problem;
        Close();
        return result;
    };
    if (folder.empty())
        return fail(kFailed, "no folder for the real-time log downloads", kNoFolder);
    std::error_code ec;
    // The error from creating is ignored: whether a directory is there afterwards decides.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return fail(kFailed, folder, kNoFolder);
    m_folder = Normal(folder).string();
    const std::string path = (fs::path(m_folder) / kFileName).string();
    // symlink_status looks at a link itself, so a link under the database's name is refused as
    // kNotAFile rather than followed.
    const bool exists = fs::exists(fs::symlink_status(path, ec));
    // Nothing of what is there is moved or deleted: a folder may hold the user's files.
    if (exists && !fs::is_regular_file(fs::symlink_status(path, ec)))
        return fail(kFailed, path, kNotAFile);
    int code = OpenFile(path, exists, now);
    if (code == SQLITE_OK)
        return kOpened;
    const std::string why =
        path + ": " +
        (code == kOtherLayout ? std::string("a database of another layout") : FailureText(code));
    // The connection is closed before any rename, so the file is no longer held open.
    Close();
    // A busy or locked file is left untouched and reported as kLocked.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return fail(kLocked, why);
    // Only a non-database, a corrupt file or a foreign layout is replaced; any other failure
    // leaves the file where it is.
    if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT && code != kOtherLayout)
        return fail(kFailed, why);
    // A damaged file only holds resume points: it is kept aside for inspection, with any journal
    // left beside it (one that could not be played back must not meet the new file), and a new
    // database takes its place.
    const std::string aside = path + ".damaged-" + StampText(now);
    // If the rename fails nothing has moved, and Open fails with the original reason.
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return fail(kFailed, why + "; it cannot be moved aside");
    const std::string journal = path + "-journal";
    if (fs::exists(fs::symlink_status(journal, ec)))
        ::rename(journal.c_str(), (aside + "-journal").c_str());
    // With exists false the new file is created, and the integrity, layout and purge steps are
    // skipped.
    code = OpenFile(path, false, now);
    if (code != SQLITE_OK)
        return fail(kFailed, path + ": " + FailureText(code));
    if (keptAs)
        *keptAs = aside;
    // The reason for replacing the file is still passed back, so the caller can say what was
    // wrong.
    if (error)
        *error = why;
    return kStartedAfresh;
}

int RTLogDatabase::OpenFile(const std::string& path, bool exists, std::time_t now)
{
    m_failedCode = SQLITE_OK;
    m_failedText.clear();
    // SQLITE_OPEN_NOFOLLOW refuses a symlink. CREATE is set only when no file was found, so a file
    // that vanishes after the check fails to open instead of being made anew.
    const int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOFOLLOW;
    const int opened = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (opened != SQLITE_OK)
        return m_db ? sqlite3_errcode(m_db) & 0xFF : opened;
    // A lock held elsewhere is retried for up to 2000 ms before SQLITE_BUSY comes back.
    sqlite3_busy_timeout(m_db, 2000);
    // A file that is not a database, or one cut short or damaged anywhere, is found here, before
    // anything is written to it.
    if (exists && !Intact())
        return ErrorCode(SQLITE_CORRUPT);
    // Tables of another shape under our names (or a view) would fail every statement later on.
    if (exists && !OurLayout())
        return kOtherLayout;
    // Only an existing file can hold stale rows, so the purge runs only for one.
    if (!CreateTables() || (exists && PurgeStaleDownloads(now) < 0))
        return ErrorCode(SQLITE_ERROR);
    return SQLITE_OK;
}

int RTLogDatabase::ErrorCode(int otherwise) const
{
    if (m_failedCode != SQLITE_OK)
        return m_failedCode;
    // A rollback after the failure may have left no error behind.
    const int code = sqlite3_errcode(m_db) & 0xFF;
    // The codes for success, SQLITE_ROW and SQLITE_DONE are not failures, so `otherwise` stands in
    // for them.
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE ? otherwise : code;
}

void RTLogDatabase::KeepFailure()
{
    const int code = sqlite3_errcode(m_db) & 0xFF;
    // Only the first real failure is kept; non-error codes never overwrite it.
    if (m_failedCode != SQLITE_OK || code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    m_failedCode = code;
    m_failedText = sqlite3_errmsg(m_db);
}

std::string RTLogDatabase::FailureText(int code) const
{
    if (!m_failedText.empty())
        return m_failedText;
    // What the connection says only while its last failure is still the one behind `code`.
    return m_db && (sqlite3_errcode(m_db) & 0xFF) == code ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
}

// If a non-database cannot be prepared, Intact returns false, and ErrorCode then passes on the
// connection's SQLITE_NOTADB rather than SQLITE_CORRUPT.
bool RTLogDatabase::Intact()
{
    Statement check = Prepare(m_db, "PRAGMA quick_check");
    if (!check)
        return false;
    // One row "ok" when nothing is wrong, otherwise a row per problem found.
    return sqlite3_step(check.get()) == SQLITE_ROW && ColumnText(check.get(), 0) == "ok" &&
           sqlite3_step(check.get()) == SQLITE_DONE;
}

bool RTLogDatabase::OurLayout()
{
    struct Table {
        const char* name;
        std::vector<std::pair<const char*, const char*>> columns; // name, declared type
    };
    static const Table kTables[] = {
        {"Downloads",
         {{"UniqueID", "TEXT"},
          {"StartDownloadDate", "TEXT"},
          {"FileName", "TEXT"},
          {"FileSize", "INTEGER"},
          {"DownloadedSize", "INTEGER"}}},
        {"Dates", {{"Date", "TEXT"}}},
    };
    // The escaped underscore makes LIKE match a literal "sqlite_" prefix, skipping SQLite's
    // internal objects. Any other table name, index, view or trigger marks the file as foreign. An
    // empty database passes.
    Statement objects =
        Prepare(m_db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!objects)
        return false;
    while (sqlite3_step(objects.get()) == SQLITE_ROW) {
        const std::string type = ColumnText(objects.get(), 0);
        const std::string name = ColumnText(objects.get(), 1);
        const Table* ours = nullptr;
        for (const Table& t : kTables)
            if (SameName(name, t.name))
                ours = &t;
        if (!ours || type != "table")
            return false;
        // The constant name is spliced in, never the text read from the file.
        Statement info = Prepare(m_db, (std::string("PRAGMA table_info(") + ours->name + ")").c_str());
        if (!info)
            return false;
        size_t i = 0;
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            // Names and declared types are compared by position. A Downloads table with a sixth
            // column reaches i = 5 and fails, and one with four fails the count below. Constraints
            // are not compared.
            if (i >= ours->columns.size() || !SameName(ColumnText(info.get(), 1), ours->columns[i].first) ||
                !SameName(ColumnText(info.get(), 2), ours->columns[i].second))
                return false;
            ++i;
        }
        if (i != ours->columns.size())
            return false;
    }
    return true;
}

std::string RTLogDatabase::StampText(std::time_t t)
{
    return LocalTime(t, "%Y%m%d-%H%M%S", "19700101-000000");
}

int RTLogDatabase::PurgeStaleDownloads(std::time_t now)
{
    // BEGIN IMMEDIATE takes the write lock before anything is read, so no other writer can change
    // the rows between the read and the delete.
    if (!m_db || !Exec("BEGIN IMMEDIATE"))
        return -1;
    // The first failure is kept as it happens: a later statement, and the rollback, clear it.
    const auto held = [this](bool fine) {
        if (!fine)
            KeepFailure();
        return fine;
    };
    int removed = 0;
    // The table is emptied so it holds exactly one cutoff row. That row is the local time
    // `kStaleSeconds` (604800) before `now`, and a row started at or before it is stale.
    bool ok = Exec("DELETE FROM Dates");
    if (ok) {
        Statement insert = Prepare(m_db, "INSERT INTO Dates (Date) VALUES (?)");
        ok = held(insert != nullptr);
        if (ok) {
            BindText(insert.get(), 1, LocalTimeText(now - kStaleSeconds));
            ok = held(sqlite3_step(insert.get()) == SQLITE_DONE);
        }
    }
    std::vector<Row> rows;
    if (ok) {
        Statement all = Prepare(m_db, kSelectRows);
        ok = held(all != nullptr);
        if (ok)
            rows = ReadRows(all.get());
    }
    Statement stale = Prepare(m_db, "SELECT 1 FROM Downloads, Dates WHERE "
                                    "Downloads.StartDownloadDate <= Dates.Date AND Downloads.rowid = ?");
    Statement mark = Prepare(m_db, "UPDATE Downloads SET UniqueID = ? WHERE rowid = ?");
    ok = ok && held(stale && mark);
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        // Each row reuses the statements, so they are reset before new values are bound.
        sqlite3_reset(stale.get());
        sqlite3_bind_int64(stale.get(), 1, rows[i].id);
        // No result row means the download is not stale, and the row is left alone.
        if (sqlite3_step(stale.get()) != SQLITE_ROW)
            continue;
        // Only a partial file of ours is deleted; a row naming anything else loses just the row.
        const std::string file = PartialFilePath(rows[i].fileName);
        if (!file.empty()) {
            std::error_code ec;
            fs::remove(file, ec);
        }
        sqlite3_reset(mark.get());
        BindText(mark.get(), 1, "0");
        sqlite3_bind_int64(mark.get(), 2, rows[i].id);
        ok = held(sqlite3_step(mark.get()) == SQLITE_DONE);
        // A failed update ends the loop, and the whole call then returns -1 after the rollback.
        ++removed;
    }
    // Finalized here so that no loop statement is still running when the transaction ends.
    stale.reset();
    mark.reset();
    // Stale rows were marked with UniqueID "0", so one DELETE drops them all.
    if (ok && !rows.empty()) {
        Statement purge = Prepare(m_db, "DELETE FROM Downloads WHERE UniqueID = ?");
        ok = held(purge != nullptr);
        if (ok) {
            BindText(purge.get(), 1, "0");
            ok = held(sqlite3_step(purge.get()) == SQLITE_DONE);
        }
    }
    // The cutoff row is removed again, so Dates is left empty in the committed file.
    ok = ok && Exec("DELETE FROM Dates") && Exec("COMMIT");
    if (!ok) {
        Exec("ROLLBACK");
        return -1;
    }
    return removed;
}

std::vector<RTLogDatabase::Row> RTLogDatabase::RowsOf(uint32_t uniqueId)
{
    // UniqueID is stored as decimal text, so id 42 is bound as "42"; rowid order returns the
    // oldest rows first.
    Statement s = Prepare(m_db, (std::string(kSelectRows) + " WHERE UniqueID = ? ORDER BY rowid").c_str());
    if (!s)
        return {};
    BindText(s.get(), 1, std::to_string(uniqueId));
    return ReadRows(s.get());
}

std::vector<RTLogDatabase::Row> RTLogDatabase::AllRows()
{
    Statement s = Prepare(m_db, (std::string(kSelectRows) + " ORDER BY rowid").c_str());
    return s ? ReadRows(s.get()) : std::vector<Row>{};
}

int64_t RTLogDatabase::AddRaw(const Row& row)
{
    Statement s = Prepare(m_db, "INSERT INTO Downloads (UniqueID, StartDownloadDate, FileName, FileSize, "
                                "DownloadedSize) VALUES (?, ?, ?, ?, ?)");
    // Any failure, including a NOT NULL or CHECK violation such as an empty uniqueId, yields 0.
    if (!s)
        return 0;
    BindText(s.get(), 1, row.uniqueId);
    BindText(s.get(), 2, row.startDownloadDate);
    BindText(s.get(), 3, row.fileName);
    sqlite3_bind_int64(s.get(), 4, row.fileSize);
    sqlite3_bind_int64(s.get(), 5, row.downloadedSize);
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        return 0;
    return sqlite3_last_insert_rowid(m_db);
}

int64_t RTLogDatabase::Add(uint32_t uniqueId, std::time_t now, const std::string& fileName, int64_t fileSize,
                           int64_t downloadedSize)
{
    Row row;
    row.uniqueId = std::to_string(uniqueId);
    // The start date is set here and again by each Update, so the purge measures age from the last
    // time a row was touched.
    row.startDownloadDate = LocalTimeText(now);
    row.fileName = fileName;
    row.fileSize = fileSize;
    row.downloadedSize = downloadedSize;
    return AddRaw(row);
}

bool RTLogDatabase::Update(int64_t id, std::time_t now, int64_t fileSize, int64_t downloadedSize)
{
    Statement s =
        Prepare(m_db, "UPDATE Downloads SET StartDownloadDate = ?, FileSize = ?, DownloadedSize = ? "
                      "WHERE rowid = ?");
    if (!s)
        return false;
    BindText(s.get(), 1, LocalTimeText(now));
    sqlite3_bind_int64(s.get(), 2, fileSize);
    sqlite3_bind_int64(s.get(), 3, downloadedSize);
    sqlite3_bind_int64(s.get(), 4, id);
    // An id with no row still steps to SQLITE_DONE, so this returns true without changing
    // anything; the same holds for Remove.
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

bool RTLogDatabase::Remove(int64_t id)
{
    Statement s = Prepare(m_db, "DELETE FROM Downloads WHERE rowid = ?");
    if (!s)
        return false;
    sqlite3_bind_int64(s.get(), 1, id);
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

bool RTLogDatabase::IsPartialFileName(const std::string& name)
{
    const std::string prefix = kPartialPrefix;
    const std::string extension = std::string(".") + kPartialExtension;
    // "rtl00042.csv" has 3 + 5 + 4 = 12 characters and passes; the comparison is case-sensitive,
    // so "RTL00042.CSV" is refused.
    if (name.size() != prefix.size() + 5 + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 5; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::string RTLogDatabase::PartialFilePath(const std::string& fileName) const
{
    if (m_folder.empty() || fileName.empty())
        return {};
    const fs::path given(fileName);
    const std::string name = given.filename().string();
    // The comparison is lexical. A bare "rtl00001.csv" has an empty parent, which never equals a
    // non-empty m_folder, so it is refused.
    if (!IsPartialFileName(name) || Normal(given.parent_path().string()) != fs::path(m_folder))
        return {};
    const fs::path path = fs::path(m_folder) / name;
    std::error_code ec;
    // A link or special file under a valid name is refused as well.
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return {};
    return path.string();
}

std::string RTLogDatabase::LocalTimeText(std::time_t t)
{
    // This text sorts in time order, which the purge's <= comparison on StartDownloadDate relies
    // on.
    return LocalTime(t, "%Y-%m-%d %H:%M:%S", "1970-01-01 00:00:00");
}
