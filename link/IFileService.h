#pragma once
// The whole-file operations of the link's file service that the program's start-up, lock and
// stored set-ups use; the file service provides them, tests put a fake in its place. Results as
// the file service gives them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Why the last write did not arrive whole: the instrument did not answer in full, or its storage
// could not take the copy that protects the old content while the new one is written. Decided:
// the new content is not whole yet, but the journal that names it is, so the old content is gone
// for good; the write is finished as soon as the instrument answers again (at the latest at the
// next connection). Unsettled: the instrument stopped answering when the change may or may not
// have arrived (a new file whose last chunk went out, a logger record's copy); the next connection
// settles it one way or the other: it keeps what arrived whole (and lists a record), else removes it.
enum class WriteFailure { None, NoAnswer, StorageFull, Decided, Unsettled };

// A write an earlier connection left half done that the link's look left undone, because a file it
// names holds what the instrument wrote since: the write's target, and the instrument's file kept.
// `removed`: the instrument removed that file since (a record it deleted), and it stays removed.
struct KeptWrite {
    std::string target;
    std::string kept;
    bool removed = false;
};

// A strict whole read of a file larger than a whole read takes: the link is fine.
constexpr int32_t kFileTooLarge = -2;

class IFileService
{
  public:
    virtual ~IFileService() = default;
    // 1 when the file exists.
    virtual int FileExists(std::string_view name) = 0;
    // The whole file's size, 0 for an absent or empty file, -1 when the link failed, kFileTooLarge
    // when the instrument gives a size beyond what a whole read takes (nothing is read).
    virtual int32_t ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out) = 0;
    // 1 when the file holds the new content whole; the old content stays otherwise.
    virtual int ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size) = 0;
    // Why the last ReplaceInstrumentFile gave 0 (None after one that gave 1).
    virtual WriteFailure LastWriteFailure() const { return WriteFailure::None; }
    // Whether a write that was Decided still waits to be finished (see WriteFailure).
    virtual bool DecidedWriteWaits() const { return false; }
    // Of the writes that wait: whether one is completed whatever the next look finds, and whether
    // one is Unsettled (kept if it arrived whole, not stored otherwise).
    virtual bool WaitingWriteIsCompleted() const { return DecidedWriteWaits(); }
    virtual bool WaitingWriteMayComeToNothing() const { return false; }
    // The writes left undone for the instrument's sake that the operator has not been told of yet;
    // each is given once.
    virtual std::vector<KeptWrite> TakeKeptWrites() { return {}; }
    // Told of each such write as a look leaves it (those not told yet first); empty: kept to be taken.
    virtual void OnKeptWrite(std::function<void(const KeptWrite&)> told) { (void)told; }
    // Names matching `pattern` (empty: all); 1, or -1 when the listing failed.
    virtual int ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern) = 0;
};
