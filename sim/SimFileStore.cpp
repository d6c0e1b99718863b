/*
 * Maps the instrument's file names onto files in one host folder. Open scans the folder into
 * m_names, a map from lower-case name to the name as stored. Every later whole-file call (ReadAll,
 * WriteAll, Append, Remove, Size) goes through Find, so a request in any case reaches the one
 * stored spelling. Block access keeps one open descriptor with its mode and position, used through
 * OpenFile, Seek, ReadNext, WriteNext and CloseFile. Reopening, or a Remove or Patch of the open
 * file, closes that descriptor first. Files are opened with O_NOFOLLOW, and each requested name is
 * checked by IsValidName before a path is built from it.
 */
#include "sim/SimFileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace torvo::sim
{

namespace fs = std::filesystem;

namespace
{

// Rejects control characters, DEL and every byte above 0x7E, plus the separator and reserved
// characters; '*' and '?' pass only when wildcards is set, so the same test serves names and
// patterns.
bool IsNameChar(unsigned char c, bool wildcards)
{
    if (c < 0x20 || c >= 0x7F)
        return false;
    if (std::strchr("/\\:\"<>|", c) != nullptr)
        return false;
    if (c == '*' || c == '?')
        return wildcards;
    return true;
}

// Wildcard match without regard to case: '*' any run, '?' one character.
bool Glob(const char* p, const char* s)
{
    // Greedy matching with one backtrack point: star remembers the last '*' seen in the pattern
    // and retry the place in s it was tried against. On a mismatch the star swallows one more
    // character and matching resumes after it. Example: "*.txt" against "a.txt": the star first
    // takes nothing, '.' fails against 'a', retry moves to ".txt" and the rest matches.
    const char* star = nullptr;
    const char* retry = nullptr;
    while (*s != '\0') {
        if (*p == '*') {
            star = p++;
            retry = s;
        } else if (*p == '?' || (*p != '\0' && std::tolower(static_cast<unsigned char>(*p)) ==
                                                   std::tolower(static_cast<unsigned char>(*s)))) {
            ++p;
            ++s;
        } else if (star != nullptr) {
            p = star + 1;
            s = ++retry;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" accepts "abc".
    while (*p == '*')
        ++p;
    return *p == '\0';
}

// Loops because pwrite may write fewer bytes than asked; EINTR retries, and a zero or negative
// result ends the loop as a failure. Writing at an explicit offset leaves the descriptor's own
// position unused.
bool WriteFully(int fd, const uint8_t* data, size_t size, int64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// Current size on disk, or -1 when fstat fails; callers treat a negative value as an error or
// clamp it to 0.
int64_t FdSize(int fd)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

} // namespace

// Each char goes through unsigned char so bytes above 0x7F are never passed to tolower as negative
// values.
std::string SimFileStore::Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Refusing a leading '.' also excludes "." and "..", and keeps the folder's dot files out of reach
// of every request.
bool SimFileStore::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return IsNameChar(static_cast<unsigned char>(c), false); });
}

// Unlike a name, a pattern may start with '.' for the extension form, so only "." and ".."
// themselves are refused.
bool SimFileStore::IsValidPattern(const std::string& pattern)
{
    if (pattern.empty() || pattern.size() > kMaxNameLength || pattern == "." || pattern == "..")
        return false;
    return std::all_of(pattern.begin(), pattern.end(),
                       [](char c) { return IsNameChar(static_cast<unsigned char>(c), true); });
}

// Example: ".txt" starts with '.' and has no wildcard, so it becomes "*.txt" and matches
// "Report.TXT". ".t*" has a wildcard and is matched as written. pattern[0] needs a non-empty
// pattern; List calls this only after IsValidPattern.
bool SimFileStore::Matches(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*")
        return true; // every name, with or without an extension
    if (pattern[0] == '.' && pattern.find_first_of("*?") == std::string::npos)
        return Glob(("*" + pattern).c_str(), name.c_str());
    return Glob(pattern.c_str(), name.c_str());
}

SimFileStore::~SimFileStore()
{
    CloseFile();
}

// The open file and the index are dropped first, so a failed Open leaves no names from an earlier
// folder. Only regular files that are not symlinks and pass IsValidName are indexed, and no other
// entry is visible to the other methods.
bool SimFileStore::Open(const std::string& dir, std::string* error)
{
    CloseFile();
    m_names.clear();
    std::error_code ec;
    if (dir.empty()) {
        *error = "no storage folder given";
        return false;
    }
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        *error = dir + ": not a folder";
        return false;
    }
    m_dir = dir;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec) && IsValidName(name))
            found.push_back(name);
    }
    if (ec) {
        *error = dir + ": " + ec.message();
        return false;
    }
    std::sort(found.begin(), found.end()); // of two names differing in case only, one wins, always the same
    // emplace keeps the first spelling inserted, so after the sort the byte-wise smaller one wins:
    // of "README" and "readme", "README" is kept.
    for (const auto& name : found)
        m_names.emplace(Lower(name), name);
    return true;
}

std::string SimFileStore::PathOf(const std::string& storedName) const
{
    return m_dir + "/" + storedName;
}

// Validation comes first, so a name with a separator or a leading dot never reaches the map or the
// disk.
std::optional<std::string> SimFileStore::Find(const std::string& name) const
{
    if (!IsValidName(name))
        return std::nullopt;
    const auto it = m_names.find(Lower(name));
    if (it == m_names.end())
        return std::nullopt;
    return it->second;
}

int64_t SimFileStore::Size(const std::string& name) const
{
    const auto stored = Find(name);
    if (!stored)
        return -1;
    std::error_code ec;
    const auto size = fs::file_size(PathOf(*stored), ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

std::optional<std::vector<uint8_t>> SimFileStore::ReadAll(const std::string& name) const
{
    const auto stored = Find(name);
    if (!stored)
        return std::nullopt;
    // O_NOFOLLOW makes the open fail if the indexed name has since become a symlink.
    const int fd = ::open(PathOf(*stored).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    // Reads until read returns 0; EINTR retries, and any other error discards what was read and
    // returns nothing.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0)
                return std::nullopt;
            return data;
        }
        data.insert(data.end(), buf, buf + n);
    }
}

bool SimFileStore::WriteAll(const std::string& name, const std::vector<uint8_t>& data)
{
    if (!IsValidName(name))
        return false;
    // Reuses the stored spelling of an existing file, so writing "readme" over "README" replaces
    // that file rather than adding a second one that differs only in case.
    const std::string stored = Find(name).value_or(name);
    const int fd =
        ::open(PathOf(stored).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The index is updated once the open succeeds, even if the write below fails, because O_TRUNC
    // has already created or emptied the file.
    m_names[Lower(stored)] = stored;
    const bool ok = WriteFully(fd, data.data(), data.size(), 0);
    ::close(fd);
    return ok;
}

bool SimFileStore::Append(const std::string& name, const uint8_t* data, size_t size)
{
    if (!IsValidName(name))
        return false;
    const std::string stored = Find(name).value_or(name);
    const int fd = ::open(PathOf(stored).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    m_names[Lower(stored)] = stored;
    // Writes at the current end found by fstat instead of using O_APPEND; a failed fstat makes the
    // whole append fail.
    const int64_t end = FdSize(fd);
    const bool ok = end >= 0 && WriteFully(fd, data, size, end);
    ::close(fd);
    return ok;
}

bool SimFileStore::Remove(const std::string& name)
{
    // Removing a name that is not there counts as success. If the block-access descriptor points
    // at this file, it is closed before the remove.
    const auto stored = Find(name);
    if (!stored)
        return true;
    if (m_openStored == *stored)
        CloseFile();
    std::error_code ec;
    fs::remove(PathOf(*stored), ec);
    // After a failed remove the index keeps the name, so the file stays findable.
    if (ec)
        return false;
    m_names.erase(Lower(*stored));
    return true;
}

std::vector<std::string> SimFileStore::List(const std::string& pattern) const
{
    std::vector<std::string> out;
    if (!IsValidPattern(pattern))
        return out;
    for (const auto& [lower, stored] : m_names) // ordered by the lower-case name
        if (Matches(pattern, stored))
            out.push_back(stored);
    return out;
}

// Each call first closes any open file, so at most one descriptor exists. Write mode creates or
// truncates the file. Read and Update open only an existing file; when none exists they still
// succeed, with m_fd -1, m_openStored empty and size 0.
bool SimFileStore::OpenFile(const std::string& name, Mode mode, int64_t* size)
{
    CloseFile();
    if (!IsValidName(name) || mode == Mode::None)
        return false;
    std::string stored = Find(name).value_or(std::string());
    if (mode == Mode::Write) {
        if (stored.empty())
            stored = name;
        m_fd = ::open(PathOf(stored).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return false;
        m_names[Lower(stored)] = stored;
    } else if (!stored.empty()) {
        m_fd =
            ::open(PathOf(stored).c_str(), (mode == Mode::Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return false;
    }
    m_mode = mode;
    m_openName = name;
    // An empty m_openStored never equals a stored name, so Remove and Patch never close a
    // descriptor that is not there.
    m_openStored = m_fd >= 0 ? stored : std::string();
    m_pos = 0;
    *size = m_fd >= 0 ? std::max<int64_t>(FdSize(m_fd), 0) : 0;
    return true;
}

void SimFileStore::CloseFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_mode = Mode::None;
    m_openName.clear();
    m_openStored.clear();
    m_pos = 0;
}

// Positions up to and including the end are allowed, so a write there extends the file. With no
// file behind the open name the size is 0, so only 0 is accepted.
bool SimFileStore::Seek(int64_t offset)
{
    if (m_mode == Mode::None || offset < 0)
        return false;
    const int64_t size = m_fd >= 0 ? FdSize(m_fd) : 0;
    if (offset > size)
        return false;
    m_pos = offset;
    return true;
}

// Reads at m_pos with pread and loops over short reads. End of file stops early and the vector is
// shrunk to what was read, so a read at the end gives an empty vector and true.
bool SimFileStore::ReadNext(size_t count, std::vector<uint8_t>* out)
{
    out->clear();
    if (m_mode != Mode::Read && m_mode != Mode::Update)
        return false;
    if (m_fd < 0)
        return true; // a missing file reads as empty
    out->resize(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_fd, out->data() + got, count - got, static_cast<off_t>(m_pos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    out->resize(got);
    m_pos += static_cast<int64_t>(got);
    return true;
}

bool SimFileStore::WriteNext(const uint8_t* data, size_t count)
{
    if (m_mode != Mode::Write && m_mode != Mode::Update)
        return false;
    if (m_fd < 0) {
        // Update of a file that did not exist: it comes into being with its first bytes.
        const std::string stored = m_openName;
        // No O_TRUNC is needed here: Write mode has already created its file in OpenFile, so only
        // an Update of a missing file reaches this branch. The file takes the case the request
        // used.
        m_fd = ::open(PathOf(stored).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return false;
        m_names[Lower(stored)] = stored;
        m_openStored = stored;
    }
    if (!WriteFully(m_fd, data, count, m_pos))
        return false;
    m_pos += static_cast<int64_t>(count);
    return true;
}

// Reads the whole source through ReadAll, then writes it over the target from offset. An offset
// equal to the target's size appends. The target must already exist, and a missing source fails.
bool SimFileStore::Patch(const std::string& source, const std::string& target, int64_t offset)
{
    const auto data = ReadAll(source);
    const auto stored = Find(target);
    if (!data || !stored || offset < 0)
        return false;
    if (m_openStored == *stored)
        CloseFile();
    const int fd = ::open(PathOf(*stored).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int64_t size = FdSize(fd);
    const bool ok = size >= 0 && offset <= size && WriteFully(fd, data->data(), data->size(), offset);
    // A copy that did not fit (the storage is full) is refused whole: what it added goes again.
    if (!ok && size >= 0 && offset <= size && offset + int64_t(data->size()) > size) {
        [[maybe_unused]] const int undone = ::ftruncate(fd, static_cast<off_t>(size));
    }
    ::close(fd);
    return ok;
}

} // namespace torvo::sim
