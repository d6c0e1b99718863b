#pragma once
// What a journal on the instrument names of every file its write touches, and the one rule by
// which a look at a journal left behind settles that write. The instrument is used on its own
// between connections, so a file a journal names may hold something the PC never wrote: such a
// file is the instrument's, and no settling may undo it.
// For each file the journal records what it held before (absent or empty read the same: size 0)
// and what it will hold, plus the checksums of the new content's prefixes at the chunk boundaries
// the PC writes at, so that a cut copy of the PC's own write is told from a file of that name the
// instrument wrote since.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace JournaledFiles
{
// A file content by its size and CRC-32; size 0 is absent (or empty).
struct Content {
    uint32_t size = 0;
    uint32_t crc = 0;
    bool operator==(const Content&) const = default;
    static Content Of(const uint8_t* data, size_t size);
    static Content Of(const std::vector<uint8_t>& bytes) { return Of(bytes.data(), bytes.size()); }
};

// One file a journal names.
struct Entry {
    std::string name;
    Content before;
    Content after;
    // The write begins at `start` (0: the file is written afresh; an append: the old size) and goes
    // out in chunks of `chunk` bytes. `prefixes` holds the CRC-32 of the new content's first
    // start + k * chunk bytes, k = 1, 2, ... while shorter than the new content. Empty when the
    // journal does not carry them (a staged write: the staging copy gives them, see Prefixed).
    uint32_t start = 0;
    uint8_t chunk = 0;
    std::vector<uint32_t> prefixes;
    // The prefixes hold only the low 16 bits of each CRC-32 (a compact files section).
    bool shortPrefixes = false;
    // A record its type's list named as the write began (an overwrite). The PC never changes that
    // list in such a write, so a record found gone whose list no longer names it was removed by
    // the instrument, not by the PC's delete.
    bool listed = false;
    bool operator==(const Entry&) const = default;

    // The entry for a write of `after` over a file that held `before`, with the prefixes of
    // `after` at `chunk` boundaries from `start` (chunk 0: none).
    static Entry Of(std::string_view name, Content before, const uint8_t* after, size_t size, uint8_t chunk,
                    uint32_t start = 0);
    // This entry with the prefixes taken from `content`, the whole new content (a staging copy).
    Entry Prefixed(const std::vector<uint8_t>& content, uint8_t chunkBytes) const;
};

// What a file a journal names holds now.
enum class Held {
    Old,   // what it held before the write
    New,   // the new content whole
    Cut,   // a cut copy of the PC's own write: a prefix of the new content at a chunk boundary
    Other, // something else: the instrument wrote it since
};
// Judged from the file's size and the CRC-32 of all it holds.
Held Judge(const Entry& entry, Content held);
inline Held Judge(const Entry& entry, const std::vector<uint8_t>& held)
{
    return Judge(entry, Content::Of(held));
}

// A file as the settle rule sees it.
struct Judged {
    Held held = Held::Old;
    // The new content can still be written whole (a whole staging copy, or nothing: a delete).
    bool newAtHand = false;
    // The old content can be put back (it was absent: a delete restores it; or a copy is kept).
    bool oldAtHand = false;
};
// The judgement of one file, with what is at hand by default: the old content when it was
// absent, the new one when it is absent or when `staged` (a whole copy waits in the staging file).
Judged JudgeFile(const Entry& entry, Content held, bool staged);

enum class Settle {
    Forward, // every file is brought to its new content
    Back,    // every file is brought back to its old content
    Leave,   // a file holds what the instrument wrote since: every file stays as it is, the journal
             // and staging copy go, and the operator is told what the PC's write did not do
};
// The one rule: a write is carried forward when every file holds new content or can be given it,
// back when every file holds old content or can be given it, and otherwise (a file the instrument
// wrote, or a cut copy nothing can complete or undo) left alone.
Settle Rule(const std::vector<Judged>& files);

// ---- Settling: the one place that judges and acts on every file of a journal left behind. ----
// A journal describes its files in the order its write goes; the settling judges each, decides
// per file whether it goes forward, back, or stays, acts through the journal's small interface,
// and returns what to tell. The rule, per file:
// - a file the instrument wrote since stays; a list the instrument changed gets the PC's own
//   entries added to what it holds now when the write goes forward (never the entries it removed);
// - a file whose old and new content are the same shows nothing of how far the write went: the
//   decision rests on the files that differ;
// - an absent or empty file where something was is the PC's own cut only where the PC's progress
//   shows it reached that file (the journal says so, or a later file holds what the PC wrote) and
//   nothing shows the instrument removed it; otherwise the instrument removed or emptied it, and it
//   stays;
// - the PC's own files all go forward when each holds its new content or can be given it, else
//   all back when each holds its old content or can be given it; otherwise each cut copy is
//   completed or restored as far as something is at hand: a cut copy is never left while a
//   whole content waits for it.

// One file as its journal describes it.
struct File {
    Entry entry;
    bool newAtHand = false; // its new content can be written whole (a whole copy, or a delete)
    bool oldAtHand = false; // its old content can be put back (it held nothing; or a copy is kept)
    bool list = false;      // a list: the PC's own entries can be added to what it holds now
    bool reached = false;   // the journal itself shows the PC began writing this file
    // The instrument's own record of its files shows it removed this one since (a list that named
    // it as the write began no longer does): absent, it is the instrument's whatever the PC reached.
    bool removed = false;
    // The journal did not record the old content: what is neither the new content nor a cut copy
    // of it reads as old, but is never written over (a list takes it as the instrument's).
    bool oldUnknown = false;
    bool operator==(const File&) const = default;
};

// What a file holds now: its size and CRC, or, for a file too large to read at every look, the
// journal's own judgement of it.
struct HeldNow {
    Content content;
    std::optional<Held> judged;
    bool operator==(const HeldNow&) const = default;
};

// What the settling does to one file.
enum class Act : uint8_t {
    Stay,    // left as it is
    Forward, // given its new content
    Back,    // given its old content back (removed, when it held nothing)
    Merge,   // a list: the PC's own entries added to what it holds now
};

struct Verdict {
    Held held = Held::Old; // as judged, after the rule's evidence and progress
    bool evidence = true;  // false: old and new are the same, it shows nothing
    Act act = Act::Stay;
    bool operator==(const Verdict&) const = default;
};

struct Settlement {
    // Forward: the PC's write stands done; Back: none of it is on the instrument; Leave: a cut
    // copy could be neither completed nor restored (nothing at hand), and stays cut.
    Settle settle = Settle::Forward;
    std::vector<Verdict> files;
    // The files the instrument wrote (or removed) since, which stay as the instrument left them.
    std::vector<size_t> kept;
    // Whether any act wrote or removed anything.
    bool Acts() const;
};

// The rule alone: the verdict on every file from its description and what it holds now.
Settlement Decide(const std::vector<File>& files, const std::vector<HeldNow>& now);

// One look at a journal's files.
struct Look {
    std::vector<File> files;
    std::vector<HeldNow> now;
    // The journal doubts its own look (a staging copy that is not whole): it is looked at twice.
    bool doubtful = false;
    bool operator==(const Look&) const = default;
};

// What a journal implements so that the settling can look and act.
class IJournalFiles
{
  public:
    virtual ~IJournalFiles() = default;
    // Describes the journal's files and reads what each holds now; false when the instrument did
    // not answer.
    virtual bool LookAt(Look& look) = 0;
    // Gives file `i` its new content / its old content back (removes it when it held nothing).
    virtual bool Forward(size_t i, const HeldNow& now) = 0;
    virtual bool Back(size_t i, const HeldNow& now) = 0;
    // A list the instrument changed since: adds the PC's own entries to what it holds now.
    virtual bool Merge(size_t /*i*/, const HeldNow& /*now*/) { return false; }
};

// Looks, decides and acts. What reads as the instrument's own (or a look the journal doubts) must
// read so twice, or nothing is done. None when the instrument did not answer, a look was not
// steady or an act failed: the journal is looked at again next time, and acts already done are
// found done then.
std::optional<Settlement> SettleFiles(IJournalFiles& journal);

// A read of a journal is trusted only when a second read gives the same bytes.
bool ReadsTheSame(const std::vector<uint8_t>& first, const std::function<bool(std::vector<uint8_t>&)>& read);

// The compact files section: a count, then per file a flags byte (1: it held something, 2: the
// write starts past 0, 4: its list named it as the write began), its name (length byte and bytes), before
// (size, CRC-32) when it held something, after (size, CRC-32), start when past 0, chunk, and the low 16 bits
// of every prefix the write can be cut at. A journal then takes as few chunks as the files it names allow.
void EncodeCompact(const std::vector<Entry>& entries, std::vector<uint8_t>& out);
std::optional<std::vector<Entry>> DecodeCompact(const std::vector<uint8_t>& bytes, size_t& pos);

// The files section of a journal: a count, then per file its name (length byte and bytes), before
// and after (size, CRC-32), start, chunk and the prefixes it carries; numbers 32-bit little-endian.
void Encode(const std::vector<Entry>& entries, std::vector<uint8_t>& out);
// Reads a files section at `pos`, advancing it past the section; none for bytes that are not one.
std::optional<std::vector<Entry>> Decode(const std::vector<uint8_t>& bytes, size_t& pos);
} // namespace JournaledFiles
