// The protected write's journal (TWRITE.JNL) and staging copy (TWRITE.NEW) as the next connection
// finds them on the instrument, beside the files the journal names, each of which holds its old
// content, its new content, a cut copy of the PC's write, or the instrument's own content (the
// instrument used on its own since). The connection settles each file by one rule: a file the
// instrument wrote stays as it is (a list and its number may get the PC's own entry added to what
// they hold), a cut copy of the PC's write is completed or removed whenever something is at hand,
// no file ends as anything but what it held, its old or its new content, a file whose old and new
// content are the same decides nothing, and nothing of the journal is left to keep later writes off.
//   byte 0: bits 0-1 the journal: 0 raw (below), 1 a staged write, 2 a new file, 3 a new record
//           with its list and number; bit 2 the journal cut short, bit 3 one byte of it changed,
//           bit 4 the staging copy changed, bit 5 no staging copy, bit 6 the number the same
//           before and after;
//   byte 1: the target's name (one of the instrument's, or from the input);
//   bytes 2, 3: the new and the old content's lengths, in fours;
//   then one byte per file the journal names (the target, then the list and the number): bits
//   0-1 what it holds (old, new, a cut copy, the instrument's own), the rest where the cut falls
//   or how long the instrument's content is; then the contents.
// A raw journal is any bytes, sealed by the target as the PC seals one, so that mutations reach
// every version's fields (the earlier versions' included); the target reads what it names itself
// and puts the files it names in place:
//   byte 0: bits 0-1 zero, bit 2 the seal as the input has it, bit 3 no staging copy;
//   byte 1: the length of the journal's bytes that follow (the seal is appended);
//   then the staging copy's length (two bytes, little-endian) and its bytes; then one byte per file the
//   journal names: bits 0-1 absent, the input's bytes (a length byte and the bytes), a cut copy
//   of its content in the staging copy (bits 2-7 chunks long), or that content whole.
#include "fuzz/FuzzLink.h"
#include "fuzz/FuzzSeal.h"
#include "link/Checksum.h"
#include "link/InstrumentNameCodec.h"
#include "link/JournaledFiles.h"
#include "link/JournaledWrite.h"
#include "platform/InstrumentProtocol.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// A broken rule: which one, for the finding's report.
void Check(bool ok, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_write_journal: the rule checked at line %d does not hold\n", line);
    std::abort();
}

// The instrument as the connection finds it: only what the run puts there (a run never depends on
// what an earlier one left).
torvo::sim::SimFileStore& Cleared(FuzzLink& link)
{
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    for (const std::string& name : files.List("*.*"))
        files.Remove(name);
    files.WriteAll(kBystander, kKeep);
    return files;
}

// ---- Raw journals, read here as the rule needs them, written out plainly. ----

// What a journal names: its files, whether each recorded its old content, and which wait in the
// staging copy (their new contents one after the other).
struct Named {
    int kind = 0; // 1 staged, 2 a new file, 3 a new file with followers
    std::vector<Entry> files;
    std::vector<bool> recorded, staged;
};

std::optional<Named> ReadJournal(const Bytes& j)
{
    if (j.size() < 9 || std::memcmp(j.data(), "TJNL", 4) != 0 ||
        le::ReadU32(j.data() + j.size() - 4) != Crc32(j.data(), j.size() - 4))
        return std::nullopt;
    const size_t end = j.size() - 4;
    const uint8_t version = j[4];
    Named n;
    if (version >= 1 && version <= 3) {
        // Name length, name, new size and CRC-32 (version 3: a follower after the new file).
        n.kind = version;
        size_t at = 5;
        for (size_t i = 0; i < (version == 3 ? 2u : 1u); ++i) {
            if (at >= end)
                return std::nullopt;
            const size_t len = j[at++];
            if (len == 0 || end - at < len + 8)
                return std::nullopt;
            Entry e;
            e.name.assign(reinterpret_cast<const char*>(j.data() + at), len);
            e.after = {le::ReadU32(j.data() + at + len), le::ReadU32(j.data() + at + len + 4)};
            at += len + 8;
            n.files.push_back(e);
            // A new file held nothing; the others' old content was not recorded.
            n.recorded.push_back(version != 1 && i == 0);
            n.staged.push_back(version == 1 || i == 1);
        }
        if (at != end)
            return std::nullopt;
        return n;
    }
    if ((version != 4 && version != 5) || j[5] < 1 || j[5] > 3)
        return std::nullopt;
    n.kind = j[5];
    size_t at = 6;
    std::optional<std::vector<Entry>> files =
        version == 4 ? JournaledFiles::Decode(j, at) : JournaledFiles::DecodeCompact(j, at);
    if (!files || at != end || files->empty() || (n.kind == 3) != (files->size() > 1))
        return std::nullopt;
    n.files = *files;
    for (size_t i = 0; i < n.files.size(); ++i) {
        n.recorded.push_back(true);
        // Version 5 stages only the followers that held something.
        n.staged.push_back(n.kind == 1 ||
                           (n.kind == 3 && i > 0 && (version == 4 || n.files[i].before.size != 0)));
    }
    return n;
}

// The name as it goes to the instrument, and whether an instrument file can have it at all.
std::string Sent(const std::string& name)
{
    return InstrumentNameCodec::Encode(name);
}
bool CanBeAFile(const std::string& name)
{
    const std::string bytes = Sent(name);
    return FileRequests::NameFits(name) && std::none_of(bytes.begin(), bytes.end(), [](char c) {
               const auto b = static_cast<unsigned char>(c);
               return b < 0x20 || b == 0x7F || std::strchr("/\\:\"<>|*?", b) != nullptr;
           });
}

// Whether `held` is a cut copy of the write of entry `e`: a prefix at one of its chunk boundaries,
// told by its new content in the staging copy when that is whole, else by the journal's prefixes.
bool CutCopy(const Entry& e, const Bytes& held, const std::optional<Bytes>& content)
{
    if (held.size() >= e.after.size || held.size() <= e.start)
        return false;
    const uint32_t chunk = content ? kChunk : e.chunk;
    if (chunk == 0 || (held.size() - e.start) % chunk != 0)
        return false;
    if (content)
        return std::equal(held.begin(), held.end(), content->begin());
    const size_t k = (held.size() - e.start) / chunk;
    const uint32_t crc = Crc32(held.data(), held.size());
    return k <= e.prefixes.size() && e.prefixes[k - 1] == (e.shortPrefixes ? crc & 0xFFFF : crc);
}

bool EndsWith(const std::string& name, const char* end)
{
    const size_t n = std::strlen(end);
    return name.size() >= n && ::strncasecmp(name.c_str() + name.size() - n, end, n) == 0;
}

void Raw(const uint8_t* data, size_t size)
{
    const uint8_t mode = data[0];
    Input in{data, size, 2};
    Bytes journal = in.Take(std::min<size_t>(data[1], size - 2), 0);
    if (!(mode & 4))
        fuzz_seal::SealCrc32(journal);
    size_t stagingSize = in.Byte();
    stagingSize |= size_t(in.Byte()) << 8;
    const Bytes staging = in.Take(std::min(stagingSize, size - std::min(in.at, size)), 0x33);
    const std::optional<Named> named = ReadJournal(journal);

    FuzzLink& link = Link();
    torvo::sim::SimFileStore& store = Cleared(link);
    if (!(mode & 8))
        store.WriteAll(JournaledWrite::kStagingFile, staging);
    store.WriteAll(JournaledWrite::kJournalFile, journal);

    // The staged files' new contents as the staging copy holds them, when it holds them whole.
    const size_t count = named ? named->files.size() : 0;
    std::vector<std::optional<Bytes>> contents(count);
    bool whole = named && named->kind != 2 && !(mode & 8);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!named->staged[i])
            continue;
        const Entry& e = named->files[i];
        const size_t n = std::min<size_t>(e.after.size, staging.size() - std::min(at, staging.size()));
        contents[i] = Bytes(staging.begin() + std::ptrdiff_t(std::min(at, staging.size())),
                            staging.begin() + std::ptrdiff_t(std::min(at, staging.size()) + n));
        whole = whole && n == e.after.size && Content::Of(*contents[i]) == e.after;
        at += e.after.size;
    }
    whole = whole && at == staging.size();

    // The files it names, each put in place once; a name no file can have is the journal's fault.
    bool ours = named.has_value(), refused = false, distinct = true;
    std::vector<Bytes> held(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = named->files[i].name;
        ours = ours && CanBeAFile(name);
        refused = refused || !torvo::sim::SimFileStore::IsValidName(Sent(name));
        for (size_t k = 0; k < i; ++k)
            distinct =
                distinct && !InstrumentNameCodec::EqualsNoCaseAscii(Sent(name), Sent(named->files[k].name));
        distinct = distinct && !JournalsOwn(Sent(name));
    }
    const bool placed = ours && !refused && distinct;
    for (size_t i = 0; placed && i < count; ++i) {
        const uint8_t pick = in.Byte();
        const std::optional<Bytes>& content = contents[i];
        if ((pick & 3) == 1 || ((pick & 3) >= 2 && !content))
            held[i] = in.Take(in.Byte(), uint8_t(0x40 + i));
        else if ((pick & 3) == 2)
            held[i].assign(content->begin(), content->begin() + std::ptrdiff_t(std::min<size_t>(
                                                                    content->size(), (pick >> 2) * kChunk)));
        else if ((pick & 3) == 3)
            held[i] = *content;
        if (!held[i].empty())
            store.WriteAll(Sent(named->files[i].name), held[i]);
    }
    const std::optional<Bytes> bystander = Read(store, kBystander);
    std::vector<std::string> before = store.List("*.*");

    link.Connect();

    if (named && ours && refused) {
        // A name the simulated instrument refuses (one a real instrument may hold): the journal
        // waits for a look the instrument answers, and nothing is touched meanwhile.
        Check(Read(store, JournaledWrite::kJournalFile) == journal, __LINE__);
        Check(Read(store, kBystander) == bystander, __LINE__);
        return;
    }
    // Whatever it names, the journal is settled and goes: nothing is kept off for good.
    Check(!store.Exists(JournaledWrite::kJournalFile), __LINE__);
    Check(Read(store, JournaledWrite::kStagingFile).value_or(Bytes{}).empty(), __LINE__);
    Check(link.link->Files().IsSettled({}), __LINE__);
    if (!ours || !distinct) {
        // No journal of the PC's (or one naming a file twice, which the PC never writes): the
        // bystander stays whatever the journal's bytes spell.
        if (!ours)
            Check(Read(store, kBystander) == kKeep, __LINE__);
        return;
    }
    bool namesBystander = false;
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = named->files[i];
        const std::string name = Sent(e.name);
        namesBystander = namesBystander || InstrumentNameCodec::EqualsNoCaseAscii(name, kBystander);
        const Bytes now = Read(store, name).value_or(Bytes{});
        const bool isNew = Content::Of(held[i]) == e.after;
        const bool isOld = named->recorded[i] && Content::Of(held[i]) == e.before;
        const std::optional<Bytes> content = whole ? contents[i] : std::nullopt;
        const bool cut = !held[i].empty() && !isNew && !isOld && CutCopy(e, held[i], content);
        // A list or number file may get the PC's own entry added to what it holds.
        if (named->kind == 3 && i > 0 && (EndsWith(name, "_LIST.IND") || EndsWith(name, ".AFN")))
            continue;
        // Nothing ends as anything but what it held, nothing, or its new content.
        Check(now == held[i] || now.empty() || Content::Of(now) == e.after, __LINE__);
        // The instrument's file is never undone, nor one whose old content was not recorded.
        if (!held[i].empty() && !isNew && !isOld && !cut)
            Check(now == held[i], __LINE__);
        // A cut copy of the PC's own is never left while what completes or undoes it is at hand.
        const bool newAtHand = content.has_value() || e.after.size == 0;
        const bool oldAtHand = named->recorded[i] && e.before.size == 0;
        if (cut && (newAtHand || oldAtHand))
            Check(now != held[i], __LINE__);
    }
    if (!namesBystander)
        Check(Read(store, kBystander) == kKeep, __LINE__);
    // Nothing comes to be but what it names, and the list and number a record it finished is
    // registered in.
    for (const std::string& name : store.List("*.*"))
        Check(std::find(before.begin(), before.end(), name) != before.end() || EndsWith(name, "_LIST.IND") ||
                  EndsWith(name, ".AFN") ||
                  std::any_of(named->files.begin(), named->files.end(),
                              [&name](const Entry& e) {
                                  return InstrumentNameCodec::EqualsNoCaseAscii(Sent(e.name), name);
                              }),
              __LINE__);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    const int kind = mode & 3;
    if (kind == 0) {
        Raw(data, size);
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
    // An emptied list or number is the PC's own cut only where a later file shows the PC got past
    // it (it holds what the PC wrote, and that differs from what it held); otherwise the instrument
    // removed or emptied it, and it stays so, but for the record's own entry.
    for (size_t i = 1; kind == 3 && i < files.size(); ++i) {
        File& f = files[i];
        if (!f.held.empty() || f.before.empty())
            continue;
        bool past = false;
        for (size_t j = i + 1; j < files.size(); ++j)
            past = past || (files[j].state == State::New && files[j].before != files[j].after) ||
                   (files[j].state == State::Cut && !files[j].held.empty());
        f.state = past ? State::Cut : State::Own;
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
    torvo::sim::SimFileStore& store = Cleared(link);
    for (const File& f : files)
        if (!f.held.empty())
            store.WriteAll(f.name, f.held);
    if (kind != 2 && !(mode & 32))
        store.WriteAll(JournaledWrite::kStagingFile, staged);
    store.WriteAll(JournaledWrite::kJournalFile, journal);
    link.Connect();

    // Settled in one look: nothing of the journal is left, and nothing is kept off.
    Check(!store.Exists(JournaledWrite::kJournalFile), __LINE__);
    Check(Read(store, JournaledWrite::kStagingFile).value_or(Bytes{}).empty(), __LINE__);
    Check(link.link->Files().IsSettled({}), __LINE__);
    Check(Read(store, kBystander) == kKeep, __LINE__);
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
            Check(Holds(now, f.held) || mayMerge, __LINE__);
        // Nothing ends as anything but what it held, its old or its new content.
        Check(Holds(now, f.held) || Holds(now, f.before) || Holds(now, f.after) || mayMerge, __LINE__);
        if (!whole) {
            // Never whole: nothing it names was touched, and nothing is brought anywhere.
            Check(Holds(now, f.held) || (f.before.empty() && f.state == State::Cut), __LINE__);
            continue;
        }
        // A cut copy of the PC's own is never left while what completes or undoes it is at hand.
        const bool fromStaging = kind == 1 || (i > 0 && !f.before.empty());
        if (f.state == State::Cut && !f.held.empty() && (f.before.empty() || (fromStaging && stagedWhole)))
            Check(!Holds(now, f.held), __LINE__);
    }
    if (!whole)
        return 0;
    const File& target = files[0];
    if (kind == 1 && stagedWhole && target.state != State::Own)
        Check(Holds(record, target.after), __LINE__);
    if (kind == 2)
        Check(Holds(record, target.state == State::New   ? target.after
                            : target.state == State::Own ? target.held
                                                         : Bytes{}),
              __LINE__);
    // A record that is not whole is not stored: it goes, whatever its list and number hold.
    if (kind == 3 && target.state != State::New && target.state != State::Own)
        Check(Holds(record, Bytes{}), __LINE__);
    if (kind == 3 && target.state == State::New)
        Check(Holds(record, target.after), __LINE__);
    return 0;
}
