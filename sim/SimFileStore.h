#pragma once
// The instrument's own file system, kept in one folder of the PC. Names match without regard to
// case and keep the case they were created with. Every name is checked before it reaches the disk,
// so no request can name a path outside the folder.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvo::sim
{

class SimFileStore
{
  public:
    enum class Mode { None, Read, Update, Write };

    static constexpr size_t kMaxNameLength = 60;

    // A plain file name: 1..60 printable ASCII characters, none of / \ : * ? " < > |, not "." or
    // "..", not starting with '.' (the folder's own bookkeeping files start with one).
    static bool IsValidName(const std::string& name);
    // Pattern of a listing: as a name, but '*' and '?' are wildcards; a pattern starting with '.'
    // and without a wildcard ("." + extension) lists the files with that extension.
    static bool IsValidPattern(const std::string& pattern);
    static bool Matches(const std::string& pattern, const std::string& name);

    // Opens (creates) the folder and indexes the files in it. False with a message on failure.
    bool Open(const std::string& dir, std::string* error);
    const std::string& Dir() const { return m_dir; }

    // The stored name that matches `name` without regard to case, if any.
    std::optional<std::string> Find(const std::string& name) const;
    bool Exists(const std::string& name) const { return Find(name).has_value(); }
    // Whole-file access, for the instrument's own files and for tests.
    std::optional<std::vector<uint8_t>> ReadAll(const std::string& name) const;
    bool WriteAll(const std::string& name, const std::vector<uint8_t>& data);
    bool Append(const std::string& name, const uint8_t* data, size_t size);
    bool Remove(const std::string& name);
    int64_t Size(const std::string& name) const; // -1 when absent
    // Names matching the pattern, sorted without regard to case.
    std::vector<std::string> List(const std::string& pattern) const;

    // Block access: one open file at a time. Opening a missing file for reading or update succeeds
    // with size 0 and no file behind it; an update write then creates it.
    bool OpenFile(const std::string& name, Mode mode, int64_t* size);
    void CloseFile();
    Mode OpenMode() const { return m_mode; }
    const std::string& OpenName() const { return m_openName; }
    bool Seek(int64_t offset);
    // Reads up to `count` bytes at the position; false when no file is open for reading.
    bool ReadNext(size_t count, std::vector<uint8_t>* out);
    bool WriteNext(const uint8_t* data, size_t count);
    // Copies the whole of file `source` into `target` at `offset` (at most its size).
    bool Patch(const std::string& source, const std::string& target, int64_t offset);

    ~SimFileStore();

  private:
    std::string PathOf(const std::string& storedName) const;
    static std::string Lower(const std::string& s);

    std::string m_dir;
    std::map<std::string, std::string> m_names; // lower-case name -> stored name
    Mode m_mode = Mode::None;
    std::string m_openName;   // as the request named it
    std::string m_openStored; // stored name, empty while the file does not exist
    int m_fd = -1;
    int64_t m_pos = 0;
};

} // namespace torvo::sim
