// The protected write's journal (TWRITE.JNL) and staging copy (TWRITE.NEW) as the next connection
// finds them on the instrument, beside the file the journal names: whatever an interrupted write,
// a misread or another program left there. The connection finishes the write or rolls it back:
// the named file then holds its old content or the content the journal was sealed for, never
// anything else, and no other file changes. A new record written with its list (the list's new
// content waiting in the staging copy) ends whole or is removed; the list changes only when the
// record is whole, to the content sealed for it (the record's own list: with the record in it),
// and nothing of the journal is left once it is carried out.
//   byte 0: bit 0 a journal built for the fields below (else the rest of the input is the
//           journal), bit 1 a new file written directly, bit 2 the staging copy does not hold
//           what the journal was sealed for, bit 3 the journal cut short, bit 4 one byte of it
//           changed, bit 5 no staging copy, bit 6 no old file; bit 7 (built) a new record with its
//           list, where bit 1 means the record cut short and bit 6 no record;
//   byte 1: the file the journal names (one of the instrument's, or a name from the input);
//   bytes 2, 3: the lengths of the staging copy (with a list: of the record) and of the old file
//           (with a list: of the old list, none when 0), which follow; with a list then its name
//           (as byte 1), the length of its new content and that content; then (built) where the
//           cuts or the changed byte fall, or (raw) the journal.
#include "fuzz/FuzzLink.h"
#include "link/CRecordCatalog.h"
#include "link/InstrumentNameCodec.h"
#include "link/JournaledWrite.h"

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

FuzzLink& Link()
{
    static FuzzLink link("torvo-fuzz-journal");
    return link;
}

// The change plan is left out: the connection removes a file under its name that is no plan.
constexpr const char* kNames[] = {"Init.ini", "KMSEL10.ini", "TFD_LIST.IND", "KMSEL20.ini",
                                  "REC1.tfd", "ThData.dl",   "TWRITE.NEW",   "TWRITE.JNL"};
// A file no write names, which must stay as it is.
constexpr const char* kBystander = "OTHER.TXT";
const Bytes kKeep{'k', 'e', 'e', 'p'};

// The instrument's names match without regard to case.
bool Same(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && ::strncasecmp(a.c_str(), b, a.size()) == 0;
}

// What a carried-out journal leaves: no staging copy, or an empty one (kept as known empty).
bool NoCopyLeft(const torvo::sim::SimFileStore& files)
{
    return !files.Exists(JournaledWrite::kJournalFile) &&
           files.ReadAll(JournaledWrite::kStagingFile).value_or(Bytes{}).empty();
}

bool JournalsOwn(const std::string& name)
{
    return Same(name, JournaledWrite::kJournalFile) || Same(name, JournaledWrite::kStagingFile);
}

// The input's bytes, taken in turn.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;

    Bytes Take(size_t n)
    {
        n = std::min(n, size - at);
        Bytes out(data + at, data + at + n);
        at += n;
        return out;
    }
    // A name `pick` chooses: one of the instrument's, or (from 128 on) up to 16 bytes of the input.
    std::string Name(uint8_t pick)
    {
        if (pick < 8 * 16)
            return kNames[pick % 8];
        const Bytes n = Take(pick % 16 + 1);
        return {n.begin(), n.end()};
    }
};

// The instrument as the last connection left it: none of the names, the bystander in place. Names
// from the input go with the run, so that the instrument does not fill up with them.
struct Scene {
    torvo::sim::SimFileStore& files;
    std::vector<std::string> names;

    Scene(torvo::sim::SimFileStore& f, std::vector<std::string> n) : files(f), names(std::move(n))
    {
        for (const char* k : kNames)
            files.Remove(k);
        Clear();
        files.WriteAll(kBystander, kKeep);
    }
    ~Scene() { Clear(); }
    void Clear()
    {
        for (const std::string& n : names)
            files.Remove(n);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

// The record list the connection itself adds a record `name` to once it has finished it (empty:
// none), and whether `list` (entries of 12 name bytes and a line feed) names it.
std::string OwnList(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || !CRecordCatalog::IsKnownType(name.substr(dot + 1))
               ? std::string()
               : CRecordCatalog::IndexFileName(name.substr(dot + 1));
}
bool Names(const std::optional<Bytes>& list, const std::string& name)
{
    const size_t n = CRecordCatalog::kNameBytes;
    for (size_t at = 0; list && at + CRecordCatalog::kRecordBytes <= list->size();
         at += CRecordCatalog::kRecordBytes) {
        const auto* p = reinterpret_cast<const char*>(list->data() + at);
        if (InstrumentNameCodec::Decode(std::string_view(p, ::strnlen(p, n))) ==
            InstrumentNameCodec::ToUpperAscii(name))
            return true;
    }
    return false;
}

// A new record `name` of `record` written with its list, whose old content is `oldList` (none when
// empty): the list's name and new content follow in the input.
void Listed(uint8_t mode, const std::string& name, const Bytes& record, const Bytes& oldList, Input& in)
{
    const Bytes pick = in.Take(2);
    const std::string list = in.Name(pick.empty() ? 2 : pick[0]);
    const Bytes newList = in.Take(pick.size() == 2 ? pick[1] : 0);
    const Bytes sealed = JournaledWrite::JournalOf(name, record.data(), int32_t(record.size()),
                                                   JournaledWrite::Follower{list, newList});
    Bytes journal = sealed;
    const Bytes where = in.Take(3);
    if ((mode & 8) && !where.empty())
        journal.resize(where[0] % journal.size());
    if ((mode & 16) && where.size() >= 2 && !journal.empty())
        journal[where[1] % journal.size()] ^= uint8_t(1 + (where[0] & 0x7F));
    Bytes held = record;
    if ((mode & 2) && where.size() == 3 && !held.empty())
        held.resize(where[2] % held.size());
    Bytes staged = newList;
    if ((mode & 4) && !staged.empty())
        staged.back() ^= 0x55;

    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    const Scene scene(files, {name, list});
    if (!oldList.empty())
        files.WriteAll(list, oldList);
    if (!(mode & 64))
        files.WriteAll(name, held);
    if (!(mode & 32))
        files.WriteAll(JournaledWrite::kStagingFile, staged);
    files.WriteAll(JournaledWrite::kJournalFile, journal);
    const std::optional<Bytes> recordBefore = files.ReadAll(name);
    const std::optional<Bytes> listBefore = files.ReadAll(list);
    const Bytes stagedHeld = files.ReadAll(JournaledWrite::kStagingFile).value_or(Bytes{});
    link.Connect();

    // No write of this program names the journal's own files, or a list that is its record.
    if (JournalsOwn(name) || JournalsOwn(list) || Same(name, list.c_str()))
        return;
    if (!Same(name, kBystander) && !Same(list, kBystander) && files.ReadAll(kBystander) != kKeep)
        std::abort();
    const std::optional<Bytes> recordAfter = files.ReadAll(name);
    const std::optional<Bytes> listAfter = files.ReadAll(list);
    const bool journalLeft = files.Exists(JournaledWrite::kJournalFile);
    // A journal cut short or changed names nothing (nor does one without a name): its record was
    // never written after it.
    if (journal != sealed || name.empty() || list.empty()) {
        if (recordAfter != recordBefore || listAfter != listBefore)
            std::abort();
        return;
    }
    // The record ends whole or goes (no copy of it is kept to finish it from); one not whole stays
    // only while the journal waits.
    // (An empty record and none read alike, to the connection as here.)
    const bool recordWhole = recordAfter.value_or(Bytes{}) == record;
    if (recordAfter && recordAfter != recordBefore)
        std::abort();
    if (recordAfter && !recordWhole && !journalLeft)
        std::abort();
    // The list names the record only when it is whole; a whole record the journal no longer names
    // is in its list: the one sealed, and the record's own list (which the connection adds a
    // finished record to, when it can read it and the name fits in it) names it.
    const bool own = Same(OwnList(name), list.c_str());
    if (listAfter != listBefore && !recordWhole)
        std::abort();
    if (listAfter != listBefore && !own && listAfter != newList)
        std::abort();
    if (recordAfter && recordWhole && !journalLeft &&
        (own ? newList.size() % CRecordCatalog::kRecordBytes == 0 &&
                   name.size() <= CRecordCatalog::kNameBytes && !Names(listAfter, name)
             : listAfter != newList))
        std::abort();
    // When the instrument answers throughout, the journal is carried out (its staging copy
    // gone or empty) unless the list's copy does not hold what it was sealed for, which is read again later.
    if (!torvo::sim::SimFileStore::IsValidName(name) || !torvo::sim::SimFileStore::IsValidName(list))
        return;
    const bool waits = recordBefore.value_or(Bytes{}) == record && stagedHeld != newList;
    if (journalLeft != waits || (!journalLeft && !NoCopyLeft(files)))
        std::abort();
    if (!waits && recordBefore.value_or(Bytes{}) == record &&
        (!recordWhole || (!own && listAfter != newList)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    Input in{data, size, 4};
    Bytes staged = in.Take(data[2]);
    const Bytes old = in.Take(data[3]);
    const std::string name = in.Name(data[1]);
    if ((mode & 1) && (mode & 128)) {
        Listed(mode, name, staged, old, in);
        return 0;
    }

    // Built: the content the journal is sealed for, which the staging copy (or, for a new file, the
    // file itself) holds unless changed.
    const Bytes sealed = staged;
    Bytes journal;
    if (mode & 1) {
        journal = JournaledWrite::JournalOf(name, sealed.data(), int32_t(sealed.size()), mode & 2);
        if ((mode & 4) && !staged.empty())
            staged.back() ^= 0x55;
        const Bytes where = in.Take(2);
        if ((mode & 8) && !where.empty())
            journal.resize(where[0] % journal.size());
        if ((mode & 16) && where.size() == 2 && !journal.empty())
            journal[where[1] % journal.size()] ^= uint8_t(1 + (where[0] & 0x7F));
    } else {
        journal = in.Take(size - in.at);
    }
    // The kind the journal says (1 staged, 2 a new file written directly, 3 a new file with its
    // list), whole or not.
    const uint8_t kind = journal.size() > 4 ? journal[4] : 0;
    // The file the journal names, whole or not ("TJNL", kind, length n, n bytes of the name, ...),
    // and with a list, the list ("TJNL", 3, n, name, size, CRC, length m, m bytes of its name, ...).
    std::string named = name;
    if (!(mode & 1) && journal.size() >= 6 && journal[5] > 0 && journal.size() >= 6u + journal[5])
        named.assign(journal.begin() + 6, journal.begin() + 6 + journal[5]);
    std::string list;
    const size_t m = journal.size() > 5 ? 6u + journal[5] + 8 : 0;
    if (kind == 3 && journal.size() > m && journal[m] > 0 && journal.size() >= m + 1 + journal[m])
        list.assign(journal.begin() + long(m) + 1, journal.begin() + long(m) + 1 + journal[m]);

    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    const Scene scene(files, {name, named, list});
    const bool fresh = (mode & 3) == 3;
    // The old file first: the journal and staging copy go over it when the journal names one of them.
    if (!(mode & 64))
        files.WriteAll(name, fresh ? staged : old);
    if (!(mode & 32))
        files.WriteAll(JournaledWrite::kStagingFile, staged);
    files.WriteAll(JournaledWrite::kJournalFile, journal);
    const std::optional<Bytes> before = files.ReadAll(named);
    const std::optional<Bytes> oldHeld = files.ReadAll(name);
    const std::optional<Bytes> stagedHeld = files.ReadAll(JournaledWrite::kStagingFile);
    link.Connect();

    if (JournalsOwn(named) || JournalsOwn(list) || Same(named, list.c_str()))
        return 0;
    // No file the journal does not name changes.
    if (!Same(named, kBystander) && !Same(name, kBystander) && !Same(list, kBystander) &&
        files.ReadAll(kBystander) != kKeep)
        std::abort();
    if (!Same(named, name.c_str()) && !Same(list, name.c_str()) && !JournalsOwn(name) &&
        files.ReadAll(name) != oldHeld)
        std::abort();
    const std::optional<Bytes> after = files.ReadAll(named);
    // Removed: only a new file that was not whole.
    if (!after && before && kind != 2 && kind != 3)
        std::abort();
    // Changed: only to the staging copy, by a journal of a staged write (of nothing: no copy is
    // the same as an empty one).
    if (after && after != before && (kind != 1 || *after != stagedHeld.value_or(Bytes{})))
        std::abort();
    // A whole journal whose staging copy (or new file) holds what it was sealed for is carried out,
    // and goes with its staging copy (an empty one may stay), when the instrument answers throughout.
    const bool whole = (mode & 1) && !(mode & (4 | 8 | 16)) && !(mode & (fresh ? 64 : 32)) &&
                       torvo::sim::SimFileStore::IsValidName(name);
    if (whole && (after.value_or(Bytes{}) != sealed || !NoCopyLeft(files)))
        std::abort();
    return 0;
}
