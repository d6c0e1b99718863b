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

// The files section of a journal: a count, then per file its name (length byte and bytes), before
// and after (size, CRC-32), start, chunk and the prefixes it carries; numbers 32-bit little-endian.
void Encode(const std::vector<Entry>& entries, std::vector<uint8_t>& out);
// Reads a files section at `pos`, advancing it past the section; none for bytes that are not one.
std::optional<std::vector<Entry>> Decode(const std::vector<uint8_t>& bytes, size_t& pos);
} // namespace JournaledFiles
