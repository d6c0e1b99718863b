// The protected write's journal (TWRITE.JNL) and staging copy (TWRITE.NEW) as the next connection
// finds them on the instrument, beside the file the journal names: whatever an interrupted write,
// a misread or another program left there. The connection finishes the write or rolls it back:
// the named file then holds its old content or the content the journal was sealed for, never
// anything else, and no other file changes.
//   byte 0: bit 0 a journal built for the fields below (else the rest of the input is the
//           journal), bit 1 a new file written directly, bit 2 the staging copy does not hold
//           what the journal was sealed for, bit 3 the journal cut short, bit 4 one byte of it
//           changed, bit 5 no staging copy, bit 6 no old file;
//   byte 1: the file the journal names (one of the instrument's, or a name from the input);
//   bytes 2, 3: the lengths of the staging copy and of the old file, which follow; then (built)
//           where the cut or the changed byte falls, or (raw) the journal.
#include "fuzz/FuzzLink.h"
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

// The instrument's names match without regard to case.
bool Same(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && ::strncasecmp(a.c_str(), b, a.size()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    size_t at = 4;
    auto take = [&](size_t n) {
        n = std::min(n, size - at);
        Bytes out(data + at, data + at + n);
        at += n;
        return out;
    };
    Bytes staged = take(data[2]);
    const Bytes old = take(data[3]);
    std::string name;
    if (data[1] < 8 * 16) {
        name = kNames[data[1] % 8];
    } else {
        const Bytes n = take(data[1] % 16 + 1);
        name.assign(n.begin(), n.end());
    }

    // Built: the content the journal is sealed for, which the staging copy (or, for a new file, the
    // file itself) holds unless changed.
    const Bytes sealed = staged;
    Bytes journal;
    if (mode & 1) {
        journal = JournaledWrite::JournalOf(name, sealed.data(), int32_t(sealed.size()), mode & 2);
        if ((mode & 4) && !staged.empty())
            staged.back() ^= 0x55;
        const Bytes where = take(2);
        if ((mode & 8) && !where.empty())
            journal.resize(where[0] % journal.size());
        if ((mode & 16) && where.size() == 2 && !journal.empty())
            journal[where[1] % journal.size()] ^= uint8_t(1 + (where[0] & 0x7F));
    } else {
        journal = take(size - at);
    }
    // The kind the journal says (1 staged, 2 a new file written directly), whole or not.
    const uint8_t kind = journal.size() > 4 ? journal[4] : 0;

    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    for (const char* n : kNames)
        files.Remove(n);
    files.Remove(name);
    const Bytes bystander{'k', 'e', 'e', 'p'};
    files.WriteAll(kBystander, bystander);
    const bool fresh = (mode & 3) == 3;
    // The old file first: the journal and staging copy go over it when the journal names one of them.
    if (!(mode & 64))
        files.WriteAll(name, fresh ? staged : old);
    if (!(mode & 32))
        files.WriteAll(JournaledWrite::kStagingFile, staged);
    files.WriteAll(JournaledWrite::kJournalFile, journal);
    // The file the journal names, whole or not ("TJNL", kind, length n, n bytes of the name, ...).
    std::string named = name;
    if (!(mode & 1) && journal.size() >= 6 && journal[5] > 0 && journal.size() >= 6u + journal[5])
        named.assign(journal.begin() + 6, journal.begin() + 6 + journal[5]);
    // Names from the input go with the run, so that the instrument does not fill up with them.
    struct Clear {
        torvo::sim::SimFileStore& files;
        const std::string& name;
        const std::string& named;
        ~Clear()
        {
            files.Remove(name);
            files.Remove(named);
        }
    } clear{files, name, named};
    const std::optional<Bytes> before = files.ReadAll(named);
    const std::optional<Bytes> oldHeld = files.ReadAll(name);
    const std::optional<Bytes> stagedHeld = files.ReadAll(JournaledWrite::kStagingFile);
    link.Connect();

    if (Same(named, JournaledWrite::kJournalFile) || Same(named, JournaledWrite::kStagingFile))
        return 0;
    // No file the journal does not name changes.
    if (!Same(named, kBystander) && !Same(name, kBystander) && files.ReadAll(kBystander) != bystander)
        std::abort();
    if (!Same(named, name.c_str()) && !Same(name, JournaledWrite::kJournalFile) &&
        !Same(name, JournaledWrite::kStagingFile) && files.ReadAll(name) != oldHeld)
        std::abort();
    const std::optional<Bytes> after = files.ReadAll(named);
    // Removed: only a new file that was not whole.
    if (!after && before && kind != 2)
        std::abort();
    // Changed: only to the staging copy, by a journal of a staged write (of nothing: no copy is
    // the same as an empty one).
    if (after && after != before && (kind != 1 || *after != stagedHeld.value_or(Bytes{})))
        std::abort();
    // A whole journal whose staging copy (or new file) holds what it was sealed for is carried out,
    // and goes, when the instrument answers throughout.
    const bool whole = (mode & 1) && !(mode & (4 | 8 | 16)) && !(mode & (fresh ? 64 : 32)) &&
                       torvo::sim::SimFileStore::IsValidName(name);
    if (whole && (after.value_or(Bytes{}) != sealed || files.Exists(JournaledWrite::kJournalFile)))
        std::abort();
    return 0;
}
