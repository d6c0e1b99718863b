// The protected write's journal (TWRITE.JNL) and staging copy (TWRITE.NEW) as the next connection
// finds them on the instrument, beside the files the journal names, each of which holds its old
// content, its new content, a cut copy of the PC's write, or the instrument's own content (the
// instrument used on its own since). The connection settles each file by one rule: a file the
// instrument wrote stays as it is (a list and its number may get the PC's own entry added to what
// they hold), a cut copy of the PC's write is completed or removed whenever something is at hand,
// no file ends as anything but what it held, its old or its new content, a file whose old and new
// content are the same decides nothing, and nothing of the journal is left to keep later writes off.
//   byte 0: bits 0-1 the journal: 0 the rest of the input as is, 1 a staged write, 2 a new file,
//           3 a new record with its list and number; bit 2 the journal cut short, bit 3 one byte of
//           it changed, bit 4 the staging copy changed, bit 5 no staging copy, bit 6 the number
//           the same before and after;
//   byte 1: the target's name (one of the instrument's, or from the input);
//   bytes 2, 3: the new and the old content's lengths, in fours;
//   then one byte per file the journal names (the target, then the list and the number): bits
//   0-1 what it holds (old, new, a cut copy, the instrument's own), the rest where the cut falls
//   or how long the instrument's content is; then the contents.
#include "fuzz/FuzzLink.h"
#include "link/JournaledFiles.h"
#include "link/JournaledWrite.h"
#include "platform/InstrumentProtocol.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
using JournaledFiles::Content;
using JournaledFiles::Entry;
constexpr size_t kChunk = InstrumentPacket::kChunk;

FuzzLink& Link()
{
    static FuzzLink link("torvo-fuzz-journal");
    return link;
}

constexpr const char* kNames[] = {"Init.ini",  "KMSEL10.ini", "KMSEL20.ini", "REC1.tfd",
                                  "lckdt.ini", "Log.ini",     "TWRITE.NEW",  "TWRITE.JNL"};
constexpr const char* kList = "TFD_LIST.IND";
constexpr const char* kNumber = "TFD.AFN";
// A file no write names, which must stay as it is.
constexpr const char* kBystander = "OTHER.TXT";
const Bytes kKeep{'k', 'e', 'e', 'p'};

bool Same(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && ::strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool JournalsOwn(const std::string& name)
{
    return Same(name, JournaledWrite::kJournalFile) || Same(name, JournaledWrite::kStagingFile);
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;

    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // `n` bytes: of the input while it lasts, then a pattern seeded by `seed`.
    Bytes Take(size_t n, uint8_t seed)
    {
        Bytes out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(at < size ? data[at++] : uint8_t(seed + i * 7));
        return out;
    }
    std::string Name(uint8_t pick)
    {
        if (pick < 8 * 16)
            return kNames[pick % 8];
        const Bytes n = Take(pick % 16 + 1, 'a');
        return {n.begin(), n.end()};
    }
};

// What a file the journal names holds as the connection finds it.
enum class State { Old, New, Cut, Own };

struct File {
    std::string name;
    Bytes before, after, held; // an empty one: absent
    State state = State::Old;
};

// Whether `held` is a cut copy of a write of `after` afresh: a prefix at a chunk boundary.
bool CutOf(const Bytes& held, const Bytes& after)
{
    return held.size() < after.size() && held.size() % kChunk == 0 &&
           std::equal(held.begin(), held.end(), after.begin());
}

// The instrument's own content for a file: whatever the input gives, unless it reads as one of
// the PC's states.
Bytes Own(const File& f, size_t n, Input& in)
{
    Bytes own = in.Take(n, 0x5A);
    if (own.empty() || own == f.before || own == f.after || CutOf(own, f.after))
        own.push_back(0xA5);
    if (own == f.before || own == f.after || CutOf(own, f.after))
        own.insert(own.begin(), 0x3C);
    return own;
}

std::optional<Bytes> Read(torvo::sim::SimFileStore& files, const std::string& name)
{
    return files.ReadAll(name);
}

// Absent and empty read alike to the link.
bool Holds(const std::optional<Bytes>& now, const Bytes& content)
{
    return now.value_or(Bytes{}) == content;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Raw(const Bytes& journal)
{
    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    files.WriteAll(kBystander, kKeep);
    files.WriteAll(JournaledWrite::kJournalFile, journal);
    link.Connect();
    // Whatever it names, the journal is settled and goes: nothing is kept off for good.
    Check(!files.Exists(JournaledWrite::kJournalFile));
    Check(link.link->Files().IsSettled({}));
    const std::string text(journal.begin(), journal.end());
    if (text.find(kBystander) == std::string::npos && ::strcasestr(text.c_str(), kBystander) == nullptr)
        Check(Read(files, kBystander) == kKeep);
    files.Remove(JournaledWrite::kStagingFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    const int kind = mode & 3;
    if (kind == 0) {
        Raw(Bytes(data + 1, data + size));
        return 0;
    }
    Input in{data, size, 4};
    std::vector<File> files(kind == 3 ? 3 : 1);
    files[0].name = in.Name(data[1]);
    if (kind == 3) {
        // Not a record type: the connection then adds no entry of its own to the list.
        files[0].name = "REC" + std::to_string(data[1] % 10) + ".bin";
        files[1].name = kList;
        files[2].name = kNumber;
    }
    const size_t newSize = size_t(data[2]) * 4 + 1, oldSize = size_t(data[3]) * 4;
    std::vector<uint8_t> states;
    for (size_t i = 0; i < files.size(); ++i)
        states.push_back(in.Byte());
    files[0].after = in.Take(newSize, 1);
    if (kind == 1)
        files[0].before = in.Take(oldSize ? oldSize : 4, 2);
    for (size_t i = 1; i < files.size(); ++i) {
        files[i].before = in.Take(i == 1 ? oldSize % 200 : 2, uint8_t(3 + i));
        files[i].after = in.Take(i == 1 ? oldSize % 200 + 13 : 2, uint8_t(5 + i));
        if (i == 2 && (mode & 64))
            files[i].after = files[i].before;
        else if (files[i].after == files[i].before)
            files[i].after.push_back(0x11);
    }
    if (files[0].after == files[0].before)
        files[0].after.push_back(0x22);
    for (size_t i = 0; i < files.size(); ++i) {
        File& f = files[i];
        f.state = State(states[i] & 3);
        const size_t at = states[i] >> 2;
        if (f.state == State::Old)
            f.held = f.before;
        else if (f.state == State::New)
            f.held = f.after;
        else if (f.state == State::Cut) // at one of the chunk boundaries short of its end
            f.held =
                Bytes(f.after.begin(),
                      f.after.begin() + std::ptrdiff_t(at % ((f.after.size() - 1) / kChunk + 1) * kChunk));
        else
            f.held = Own(f, at * 5, in);
        // What is no state of the PC's write reads as the instrument's; an empty cut copy of a file
        // that held nothing is its old content.
        if (f.state == State::Cut && f.held == f.before)
            f.state = State::Old;
    }
    // Names the instrument cannot hold are the raw journal's part.
    if (JournalsOwn(files[0].name) || Same(files[0].name, kBystander) ||
        !torvo::sim::SimFileStore::IsValidName(files[0].name) || !FileRequests::NameFits(files[0].name))
        return 0;

    std::vector<Entry> entries;
    Bytes staged;
    for (size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        // A follower that held nothing waits in no staging copy: cut, it goes with the record.
        const bool isStaged = kind == 1 || (i > 0 && !f.before.empty());
        entries.push_back(Entry::Of(f.name, Content::Of(f.before), f.after.data(), f.after.size(),
                                    isStaged ? 0 : uint8_t(kChunk)));
        if (isStaged)
            staged.insert(staged.end(), f.after.begin(), f.after.end());
    }
    const auto journalKind = kind == 1   ? JournaledWrite::Kind::Staged
                             : kind == 2 ? JournaledWrite::Kind::Fresh
                                         : JournaledWrite::Kind::Listed;
    const Bytes sealed = JournaledWrite::JournalOf(journalKind, entries);
    Bytes journal = sealed;
    const uint8_t where = in.Byte();
    if (mode & 4)
        journal.resize(where % journal.size());
    if ((mode & 8) && !journal.empty())
        journal[where % journal.size()] ^= uint8_t(1 + (where & 0x3F));
    if ((mode & 16) && !staged.empty())
        staged[where % staged.size()] ^= 0x55;

    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& store = link.instrument->Files();
    for (const File& f : files)
        store.Remove(f.name);
    store.Remove(JournaledWrite::kStagingFile);
    store.WriteAll(kBystander, kKeep);
    for (const File& f : files)
        if (!f.held.empty())
            store.WriteAll(f.name, f.held);
    if (kind != 2 && !(mode & 32))
        store.WriteAll(JournaledWrite::kStagingFile, staged);
    store.WriteAll(JournaledWrite::kJournalFile, journal);
    link.Connect();

    // Settled in one look: nothing of the journal is left, and nothing is kept off.
    Check(!store.Exists(JournaledWrite::kJournalFile));
    Check(Read(store, JournaledWrite::kStagingFile).value_or(Bytes{}).empty());
    Check(link.link->Files().IsSettled({}));
    Check(Read(store, kBystander) == kKeep);
    const bool whole = journal == sealed;
    const bool stagedWhole = kind != 2 && !(mode & (16 | 32));
    const std::optional<Bytes> record = Read(store, files[0].name);
    // A list or number the record's write may add its own entry to, once the record stands (whole,
    // or the instrument's own under that name).
    const auto merged = [&](size_t i, const Bytes& now) {
        if (kind != 3 || i == 0 || !whole || record.value_or(Bytes{}).empty())
            return false;
        if (i == 2)
            return now.size() == 2;
        std::string upper = files[0].name;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (size_t at = 0; at + 13 <= now.size(); at += 13)
            if (std::string(reinterpret_cast<const char*>(now.data() + at),
                            strnlen(reinterpret_cast<const char*>(now.data() + at), 12)) == upper)
                return now.size() % 13 == 0;
        return false;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        const std::optional<Bytes> now = Read(store, f.name);
        const bool mayMerge = merged(i, now.value_or(Bytes{}));
        // The instrument's file is never undone.
        if (f.state == State::Own)
            Check(Holds(now, f.held) || mayMerge);
        // Nothing ends as anything but what it held, its old or its new content.
        Check(Holds(now, f.held) || Holds(now, f.before) || Holds(now, f.after) || mayMerge);
        if (!whole) {
            // Never whole: nothing it names was touched, and nothing is brought anywhere.
            Check(Holds(now, f.held) || (f.before.empty() && f.state == State::Cut));
            continue;
        }
        // A cut copy of the PC's own is never left while what completes or undoes it is at hand.
        const bool fromStaging = kind == 1 || (i > 0 && !f.before.empty());
        if (f.state == State::Cut && !f.held.empty() && (f.before.empty() || (fromStaging && stagedWhole)))
            Check(!Holds(now, f.held));
    }
    if (!whole)
        return 0;
    const File& target = files[0];
    if (kind == 1 && stagedWhole && target.state != State::Own)
        Check(Holds(record, target.after));
    if (kind == 2)
        Check(Holds(record, target.state == State::New   ? target.after
                            : target.state == State::Own ? target.held
                                                         : Bytes{}));
    // A record that is not whole is not stored: it goes, whatever its list and number hold.
    if (kind == 3 && target.state != State::New && target.state != State::Own)
        Check(Holds(record, Bytes{}));
    if (kind == 3 && target.state == State::New)
        Check(Holds(record, target.after));
    return 0;
}
