#pragma once
// The one way a file on the PC is replaced: the new content is written under a temporary name in
// its destination's folder, flushed to disk, renamed over the destination, and the folder flushed
// too, so that a failed or interrupted write (a full disk, a kill, a power cut) never leaves a
// partial file under the chosen name and never harms the file that was there before.
//
// The folder may be one that another account can write (a shared folder, another user's home when
// root writes there). So the folder is opened once and every step is taken relative to that
// descriptor; the temporary file is made new (never an entry that was there, never through a link)
// and written only through the descriptor that made it, never opened again by name; and it is
// renamed into place only while its name still leads to that very file. An entry swapped in by
// someone else meanwhile is neither written through nor put in place.
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace torvo
{

class ReplacingFile
{
  public:
    // `suffix` follows ("." and) the destination's name in the temporary one; each X in it becomes
    // a random letter or digit, so that a writer cut off leaves a name that says what it was.
    explicit ReplacingFile(std::string destination, std::string_view suffix = ".XXXXXXXX.part");
    // The same in `folder`, the destination's folder opened already (a descriptor of the caller's,
    // which stays the caller's): for writers that place several files in one folder opened once.
    ReplacingFile(int folder, std::string destination, std::string_view suffix = ".XXXXXXXX.part");
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless it was committed (and only while its name still leads to it).
    ~ReplacingFile();

    // Opens the destination's folder and creates the empty temporary file in it, with the
    // permissions any new file gets (0666 less the umask); false (Error() says why) when the folder
    // cannot be opened or takes no new file.
    bool Create();
    // The temporary file's name, for messages: the content goes through Descriptor() alone.
    const std::string& TemporaryPath() const { return m_temporary; }
    // The open temporary file (after Create, until Flush or Commit): writers write here, and set
    // what is set through a descriptor (its mode, its times).
    int Descriptor() const { return m_fd; }
    // Appends to the temporary file (after Create).
    bool Write(std::string_view bytes);
    // Appends what is left to read from `fd`.
    bool WriteFrom(int fd);
    // Flushes the temporary file to disk and closes it; Commit does so when it was not done.
    bool Flush();
    // Flushes the temporary file to disk, renames it over the destination and flushes the folder.
    // False, the destination untouched, when the temporary name no longer leads to the file
    // written (someone replaced it).
    bool Commit();
    // The same, but only while nothing is under the destination's name: false with ErrorNumber()
    // EEXIST when something is, and the temporary file stays for a later Commit.
    bool CommitNew();
    const std::string& Error() const { return m_error; }
    // The errno value behind Error(); 0 while nothing failed.
    int ErrorNumber() const { return m_errorNumber; }

    // For tests: called with the temporary file's path right after each one is made, in this
    // process, so that a test can swap the entry as another account would. Empty to stop.
    static void SetCreatedHook(std::function<void(const std::string& temporaryPath)> hook);

  private:
    bool Fail(const char* what);
    // The temporary name no longer leads to the file written: ErrorNumber() ESTALE.
    bool Replaced();
    bool StillOurs() const;
    void SyncFolder() const;

    std::string m_destination;
    std::string m_suffix;
    std::string m_name;          // the destination's name in its folder
    std::string m_temporary;     // the temporary file's path, for messages
    std::string m_temporaryName; // its name in the folder
    std::string m_error;
    int m_errorNumber = 0;
    int m_folder = -1;
    int m_folderError = 0; // why the caller's folder could not be taken
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_committed = false;
};

// Writes `bytes` to `path` through a ReplacingFile; false with `error` (and `errorNumber`, the errno
// value behind it, when given) set when it failed.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error,
                        int* errorNumber = nullptr);

// Puts the finished file `source` (in a folder of the user's own) at `path` in place of what is
// there: flushed to disk and renamed into the folder of `path`, opened once, when both are on one
// file system, else copied through a ReplacingFile (`source` then stays). False with `error` set
// when it failed, and `path` is as it was.
bool MoveFileReplacing(const std::string& source, const std::string& path, std::string& error);

} // namespace torvo
