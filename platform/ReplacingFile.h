#pragma once
// The one way a file on the PC is replaced: the new content is written under a temporary name in
// its destination's folder, flushed to disk, renamed over the destination, and the folder flushed
// too, so that a failed or interrupted write (a full disk, a kill, a power cut) never leaves a
// partial file under the chosen name and never harms the file that was there before.
#include <string>
#include <string_view>

namespace torvo
{

class ReplacingFile
{
  public:
    // `suffix` follows ("." and) the destination's name in the temporary one; each X in it becomes
    // a random letter or digit, so that a writer cut off leaves a name that says what it was.
    explicit ReplacingFile(std::string destination, std::string_view suffix = ".XXXXXXXX.part");
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // Creates the empty temporary file, with the permissions any new file gets (0666 less the
    // umask); false (Error() says why) when the folder takes no new file.
    bool Create();
    // Where the content goes until Commit: a writer that opens files by name may write here.
    const std::string& TemporaryPath() const { return m_temporary; }
    // The open temporary file (after Create, until Commit), for what is set through a descriptor
    // (its mode, its times).
    int Descriptor() const { return m_fd; }
    // Appends to the temporary file (after Create).
    bool Write(std::string_view bytes);
    // Appends what is left to read from `fd`.
    bool WriteFrom(int fd);
    // Flushes the temporary file to disk and closes it; Commit does so when it was not done.
    bool Flush();
    // Flushes the temporary file to disk, renames it over the destination and flushes the folder.
    bool Commit();
    // The same, but only while nothing is under the destination's name: false with ErrorNumber()
    // EEXIST when something is, and the temporary file stays for a later Commit.
    bool CommitNew();
    const std::string& Error() const { return m_error; }
    // The errno value behind Error(); 0 while nothing failed.
    int ErrorNumber() const { return m_errorNumber; }

  private:
    bool Fail(const char* what);
    void SyncFolder() const;

    std::string m_destination;
    std::string m_suffix;
    std::string m_temporary;
    std::string m_error;
    int m_errorNumber = 0;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes `bytes` to `path` through a ReplacingFile; false with `error` (and `errorNumber`, the errno
// value behind it, when given) set when it failed.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error,
                        int* errorNumber = nullptr);

// Puts the finished file `source` at `path` in place of what is there: flushed to disk and renamed
// when both are on one file system, else copied through a ReplacingFile (`source` then stays).
// False with `error` set when it failed, and `path` is as it was.
bool MoveFileReplacing(const std::string& source, const std::string& path, std::string& error);

} // namespace torvo
