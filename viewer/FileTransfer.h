#pragma once
// Copying and moving files into a folder the way the file list pastes them: only regular files;
// a file that already is the target (same device and inode) is left alone; nothing is replaced
// unless the operator said yes; every copy is written to a temporary file beside the target and
// renamed into place, so a reader never sees half a file. A move takes the sources away only
// after every copy is in place: when one fails, every source stays where it was.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace torvo::viewer
{

// True for an existing regular file (a link counts as what it points to).
bool IsRegularFile(const std::string& path);

enum class TransferKind { Copy, Move };

// One file that was not transferred: which step failed on which path, and the system's error
// number (0 when the system gave none), so that the message is made in the operator's language.
struct TransferFailure {
    enum class Step { Read, NotRegular, IsFolder, Create, Write, Place, RemoveSource };
    std::string path;
    Step step = Step::Read;
    int error = 0;
};

struct TransferOutcome {
    std::vector<std::string> placed;   // targets written
    std::vector<std::string> sameFile; // sources that already are their target
    std::vector<std::string> declined; // targets the operator kept
    std::vector<TransferFailure> failures;
    bool sourcesRemoved = false; // a move that took its sources away
};

// Asked before `target` is replaced; true replaces it.
using OverwriteQuestion = std::function<bool(const std::string& target)>;

TransferOutcome TransferFiles(const std::vector<std::string>& sources, const std::string& folder,
                              TransferKind kind, const OverwriteQuestion& replace);

// The mode a new file of the user's gets: 0666 less the umask.
mode_t NewFileMode();
// Writes `bytes` to `path` through a temporary file and a rename; a link at `path` is replaced,
// never followed. The file gets NewFileMode(). False with `why` when it could not be written.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* why = nullptr);

} // namespace torvo::viewer
