#include "link/JournaledWrite.h"

#include "link/CRecordCatalog.h"
#include "link/Checksum.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace
{
constexpr ReplyResult kFull = ReplyResult::Full;
using JournaledFiles::Content;
using JournaledFiles::Entry;
using JournaledFiles::Held;
using Kind = JournaledWrite::Kind;

// The journal of a write, sealed by a checksum of its own so that a journal cut short is never
// taken for one that is whole:
//   "TJNL", version 5, kind, the compact files section (see JournaledFiles), CRC-32 of everything
//   before (version 4: the full files section).
// A version-5 listed journal stages only the followers that held something (a new one is removed
// when cut); version 4 staged every follower.
// Journals of versions 1 to 3 (left by an earlier program) named only the new content: a file
// whose old content they did not record reads as the instrument's unless it holds the new content
// or a cut copy of it, so such a journal is carried forward from a cut but never over a file that
// may be the instrument's.
constexpr uint8_t kMagic[4] = {'T', 'J', 'N', 'L'};
constexpr uint8_t kVersion = 5;
// The old content of a file an earlier journal did not record: matches nothing.
constexpr Content kUnrecorded{UINT32_MAX, 0};

struct Journal {
    Kind kind = Kind::Staged;
    std::vector<Entry> files;
    bool newFollowersStaged = true;
    // The files whose new content waits in the staging copy, in its order.
    bool Staged(size_t i) const
    {
        if (kind == Kind::Staged)
            return i == 0;
        return kind == Kind::Listed && i > 0 && (newFollowersStaged || files[i].before.size != 0);
    }
};

bool Sealed(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 9 && std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()) &&
           le::ReadU32(bytes.data() + bytes.size() - 4) == Crc32(bytes.data(), bytes.size() - 4);
}

// Versions 1 (staged), 2 (a new file) and 3 (a new file with one follower): name length n, name,
// size, CRC-32 (and for 3 the follower's name length, name, size, CRC-32) after the version byte.
std::optional<Journal> ParseEarlier(const std::vector<uint8_t>& bytes)
{
    const uint8_t version = bytes[4];
    size_t at = 5;
    const auto entry = [&](Content before) -> std::optional<Entry> {
        if (at >= bytes.size() - 4)
            return std::nullopt;
        const size_t n = bytes[at++];
        if (n == 0 || bytes.size() - 4 - at < n + 8)
            return std::nullopt;
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(bytes.data() + at), n);
        e.before = before;
        e.after = {le::ReadU32(bytes.data() + at + n), le::ReadU32(bytes.data() + at + n + 4)};
        at += n + 8;
        return e;
    };
    Journal j;
    j.kind = version == 1 ? Kind::Staged : version == 2 ? Kind::Fresh : Kind::Listed;
    const std::optional<Entry> target = entry(version == 1 ? kUnrecorded : Content{});
    if (!target)
        return std::nullopt;
    j.files.push_back(*target);
    if (version == 3) {
        const std::optional<Entry> follower = entry(kUnrecorded);
        if (!follower)
            return std::nullopt;
        j.files.push_back(*follower);
    }
    if (at != bytes.size() - 4)
        return std::nullopt;
    return j;
}

std::optional<Journal> Parse(const std::vector<uint8_t>& bytes)
{
    if (!Sealed(bytes))
        return std::nullopt;
    if (bytes[4] >= 1 && bytes[4] <= 3)
        return ParseEarlier(bytes);
    if ((bytes[4] != kVersion && bytes[4] != 4) || bytes[5] < uint8_t(Kind::Staged) ||
        bytes[5] > uint8_t(Kind::Listed))
        return std::nullopt;
    Journal j;
    j.kind = Kind(bytes[5]);
    j.newFollowersStaged = bytes[4] == 4;
    size_t at = 6;
    std::optional<std::vector<Entry>> files =
        bytes[4] == 4 ? JournaledFiles::Decode(bytes, at) : JournaledFiles::DecodeCompact(bytes, at);
    if (!files || at != bytes.size() - 4 || files->empty() || (j.kind == Kind::Listed) != (files->size() > 1))
        return std::nullopt;
    j.files = std::move(*files);
    return j;
}

bool IsList(std::string_view name)
{
    constexpr std::string_view kList = "_LIST.IND";
    return name.size() > kList.size() &&
           InstrumentNameCodec::ToUpperAscii(name.substr(name.size() - kList.size())) == kList;
}

// A record type's number file: the type and ".AFN".
bool IsNumber(std::string_view name)
{
    return name.size() == 7 && InstrumentNameCodec::ToUpperAscii(name.substr(3)) == ".AFN" &&
           CRecordCatalog::IsKnownType(name.substr(0, 3));
}

// Whether `name` can be a file of the instrument: it fits a request and holds no control character
// nor one that no file name holds. The PC journals only a file it has looked at, so a journal naming
// anything else is none of its own, and must not keep every later write off.
bool NamesAFile(std::string_view name)
{
    if (!FileRequests::NameFits(name))
        return false;
    const std::string bytes = InstrumentNameCodec::Encode(name);
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || std::strchr("/\\:\"<>|*?", b) != nullptr;
    });
}

std::vector<std::string> ListedNames(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> names;
    constexpr size_t n = CRecordCatalog::kRecordBytes;
    for (size_t at = 0; at + n <= bytes.size(); at += n) {
        const char* p = reinterpret_cast<const char*>(bytes.data() + at);
        names.push_back(
            InstrumentNameCodec::Decode(std::string_view(p, strnlen(p, CRecordCatalog::kNameBytes))));
    }
    return names;
}

// A journal's files as the settling sees them, over the instrument's file requests.
class WriteFiles : public JournaledFiles::IJournalFiles
{
  public:
    WriteFiles(FileRequests& requests, const Journal& journal) : m_requests(requests), m_journal(journal) {}

    bool LookAt(JournaledFiles::Look& look) override
    {
        const std::vector<Entry>& entries = m_journal.files;
        const bool hasStaged = m_journal.kind != Kind::Fresh;
        look = {};
        m_held.assign(entries.size(), {});
        for (size_t i = 0; i < entries.size(); ++i) {
            if (m_requests.ReadWhole(entries[i].name, m_held[i], true) < 0)
                return false;
            look.now.push_back({Content::Of(m_held[i]), std::nullopt});
        }
        std::vector<uint8_t> staged;
        if (hasStaged && m_requests.ReadWhole(JournaledWrite::kStagingFile, staged, true) < 0)
            return false;
        // The staging copy holds the staged files' new contents one after the other, whole before
        // the journal was: a copy that does not is no source for them.
        m_contents.assign(entries.size(), {});
        bool whole = hasStaged;
        size_t at = 0;
        for (size_t i = 0; i < entries.size() && whole; ++i) {
            if (!m_journal.Staged(i))
                continue;
            const uint32_t n = entries[i].after.size;
            whole = staged.size() - at >= n && Content::Of(staged.data() + at, n) == entries[i].after;
            if (whole)
                m_contents[i].assign(staged.begin() + std::ptrdiff_t(at),
                                     staged.begin() + std::ptrdiff_t(at + n));
            at += n;
        }
        whole = whole && at == staged.size();
        for (size_t i = 0; i < entries.size(); ++i) {
            const bool stagedWhole = whole && m_journal.Staged(i);
            JournaledFiles::File f;
            f.entry = stagedWhole ? entries[i].Prefixed(m_contents[i], uint8_t(InstrumentPacket::kChunk))
                                  : entries[i];
            f.newAtHand = stagedWhole || entries[i].after.size == 0;
            f.oldAtHand = entries[i].before.size == 0;
            f.list = m_journal.kind == Kind::Listed && i > 0 &&
                     (IsList(entries[i].name) || IsNumber(entries[i].name));
            f.oldUnknown = entries[i].before == kUnrecorded;
            look.files.push_back(std::move(f));
        }
        look.doubtful = hasStaged && !whole;
        // A file overwritten from its staging copy is deleted at once after its journal is whole:
        // the whole journal shows the PC reached it.
        if (m_journal.kind == Kind::Staged) {
            look.files[0].reached = true;
            // A listed record found gone: its list, which this write never changes, tells whether
            // the instrument deleted it since. Read only then, so an ordinary look costs nothing more.
            if (entries[0].listed && look.now[0].content.size == 0) {
                const std::optional<bool> named = StillListed(entries[0].name);
                if (!named)
                    return false;
                look.files[0].removed = !*named;
            }
        }
        m_removed.clear();
        for (const JournaledFiles::File& f : look.files)
            m_removed.push_back(f.removed);
        return true;
    }

    bool Forward(size_t i, const JournaledFiles::HeldNow& now) override
    {
        const Entry& e = m_journal.files[i];
        if (e.after.size == 0)
            return Remove(e.name, now.content.size);
        return m_requests.WriteFresh(e.name, m_contents[i].data(), int32_t(m_contents[i].size()),
                                     int32_t(now.content.size));
    }

    // Whether file `i` is one the instrument removed since, as the last look found it.
    bool Removed(size_t i) const { return i < m_removed.size() && m_removed[i]; }

    bool Back(size_t i, const JournaledFiles::HeldNow& now) override
    {
        // Only a file that held nothing has its old content at hand: it is removed.
        return Remove(m_journal.files[i].name, now.content.size);
    }

    bool Merge(size_t i, const JournaledFiles::HeldNow& now) override
    {
        // The record goes into the list as the instrument holds it now. An empty list may be the
        // instrument's (its records removed) or the PC's own delete cut short: the names the PC
        // meant to list whose files are still there go back in, so that neither a record the
        // instrument removed nor one it still holds is lost from the list.
        if (IsNumber(m_journal.files[i].name))
            return RenumberFrom(m_journal.files[i].name, now.content.size);
        std::vector<std::string> names = ListedNames(m_held[i]);
        const auto add = [&names](std::string name) {
            name = InstrumentNameCodec::ToUpperAscii(name);
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        };
        add(m_journal.files.front().name);
        if (now.content.size == 0)
            for (const std::string& name : ListedNames(m_contents[i])) {
                if (!FileRequests::NameFits(name))
                    continue;
                // A name the instrument refuses is no file of it; a lost instrument is asked next time.
                const int32_t size = m_requests.StoredSize(name);
                if (size < 0 && (m_requests.Transport().IsLost() || !m_requests.Transport().IsOpen()))
                    return false;
                if (size > 0)
                    add(name);
            }
        const std::vector<uint8_t> bytes = CRecordCatalog::CatalogBytes(names);
        return m_requests.WriteFresh(m_journal.files[i].name, bytes.data(), int32_t(bytes.size()),
                                     int32_t(now.content.size));
    }

  private:
    // Whether the list of the record `name` still names it; none when the instrument did not answer.
    // An absent or empty list names nothing: the instrument removed the record, and with it the
    // list's last entry. A list the look cannot take as whole entries (or too large to read) shows
    // nothing of what the instrument did: the record counts as still listed, and the write goes on.
    std::optional<bool> StillListed(const std::string& name)
    {
        // A journal found on the instrument may carry the flag on a name that is no record: no list.
        if (name.size() < 3 || !CRecordCatalog::IsKnownType(name.substr(name.size() - 3)))
            return true;
        std::vector<uint8_t> list;
        const int32_t size =
            m_requests.ReadWhole(CRecordCatalog::IndexFileName(name.substr(name.size() - 3)), list, true);
        if (size == -1)
            return std::nullopt;
        if (size < 0 || list.size() % CRecordCatalog::kRecordBytes != 0)
            return true;
        const std::vector<std::string> names = ListedNames(list);
        return std::find(names.begin(), names.end(), InstrumentNameCodec::ToUpperAscii(name)) != names.end();
    }

    // The number file follows the list as it ends up: the number after its highest record.
    bool RenumberFrom(const std::string& numberFile, uint32_t heldSize)
    {
        const std::string type = numberFile.substr(0, numberFile.size() - 4);
        std::vector<uint8_t> list;
        if (m_requests.ReadWhole(CRecordCatalog::IndexFileName(type), list, true) < 0)
            return false;
        std::vector<uint8_t> number(2);
        le::WriteU16(number.data(), uint16_t(CRecordCatalog::NumberAfter(type, ListedNames(list))));
        return m_requests.WriteFresh(numberFile, number.data(), 2, int32_t(heldSize));
    }

    bool Remove(const std::string& name, uint32_t heldSize)
    {
        // An empty file may be one created before the cut, or none at all: any answer will do.
        const ReplyResult removed =
            m_requests.Send(FileSubCommand::Delete, name, InstrumentPacket::kShortReply);
        return removed != ReplyResult::Failed && (heldSize == 0 || removed == kFull);
    }

    FileRequests& m_requests;
    const Journal& m_journal;
    std::vector<std::vector<uint8_t>> m_held;     // what each file held at the last look
    std::vector<std::vector<uint8_t>> m_contents; // the staged new contents, when whole
    std::vector<bool> m_removed;                  // removed by the instrument, at the last look
};
} // namespace

std::vector<uint8_t> JournaledWrite::JournalOf(Kind kind, const std::vector<JournaledFiles::Entry>& files)
{
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kVersion);
    out.push_back(uint8_t(kind));
    JournaledFiles::EncodeCompact(files, out);
    le::AppendU32(out, Crc32(out.data(), out.size()));
    return out;
}

std::vector<uint8_t> JournaledWrite::JournalOf(std::string_view name, const std::vector<uint8_t>& before,
                                               const uint8_t* data, int32_t size)
{
    if (!before.empty())
        return JournalOf(Kind::Staged, {Entry::Of(name, Content::Of(before), data, size_t(size), 0)});
    return JournalOf(Kind::Fresh, {Entry::Of(name, {}, data, size_t(size), InstrumentPacket::kChunk)});
}

JournaledWrite::Outcome JournaledWrite::Failure() const
{
    return m_requests.LastChunkRefused() ? Outcome::Refused : Outcome::Failed;
}

bool JournaledWrite::Before(std::string_view name, Content& held)
{
    if (m_requests.KnownContent(name, held.size, held.crc))
        return true;
    // A file that holds nothing is not closed again: the write that follows creates a file, which
    // opens it anew (a first record save is then within a tenth of the plain write of its files).
    std::vector<uint8_t> bytes;
    const int32_t size = m_requests.ReadWhole(name, bytes, true, false);
    if (size < 0)
        return false;
    held = Content::Of(bytes);
    return true;
}

JournaledWrite::Outcome JournaledWrite::Write(std::string_view name, const uint8_t* data, int32_t size,
                                              bool mayBeNew, std::vector<Follower>* followers, bool listed)
{
    if (m_state.kind != State::Kind::Clear && !Clears())
        return Outcome::Failed;
    // The journal records what the file held, so that the next look tells it from what the
    // instrument writes later; a file that holds nothing is written directly.
    Content before;
    if (!Before(name, before))
        return Outcome::Failed;
    if (before.size == 0 && mayBeNew)
        return WriteNew(name, data, size, followers);
    // Clear: the journal holds nothing, so it is created without a look at its size.
    Entry target = Entry::Of(name, before, data, size_t(size), 0);
    target.listed = listed;
    const std::vector<uint8_t> journal = JournalOf(Kind::Staged, {target});
    const bool stagingClear = std::exchange(m_stagingClear, false);
    if (!m_requests.WriteFresh(kStagingFile, data, size, stagingClear ? 0 : -1))
        return Failure(); // the target was not touched; the staging file is written afresh next time
    m_state = {};
    if (!m_requests.WriteFresh(kJournalFile, journal.data(), int32_t(journal.size()), 0)) {
        // The journal may have arrived whole all the same: the look at it decides.
        Told told;
        Look(told);
        return AfterCut(name, told.finished, Outcome::Failed);
    }
    // The journal is whole: from here on the write is decided, and only its finish may wait.
    m_state = {State::Kind::Pending, std::string(name)};
    m_decided = name;
    if (m_requests.WriteFresh(name, data, size, int32_t(before.size))) {
        m_decided.clear();
        // The target is whole: clearing up may fail, the next look at the journal repeats it.
        if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) == kFull) {
            m_stagingClear =
                m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
            m_state = {State::Kind::Clear, {}};
        }
        return Outcome::Written;
    }
    // Interrupted: finished at once from the staging copy; when the instrument does not answer,
    // the next look does it.
    Told told;
    Look(told);
    return AfterCut(name, told.finished, Outcome::Failed);
}

bool JournaledWrite::Holds(std::string_view name, const uint8_t* data, int32_t size) const
{
    Content known;
    return m_state.kind == State::Kind::Clear && size >= 0 &&
           m_requests.KnownContent(name, known.size, known.crc) && known == Content::Of(data, size_t(size));
}

JournaledWrite::Outcome JournaledWrite::Finish(std::string_view name)
{
    if (m_decided.empty() || m_decided != name)
        return Outcome::Failed;
    if (!m_requests.Transport().IsOpen())
        return Outcome::Decided;
    Told told;
    Look(told);
    return AfterCut(name, told.finished, Outcome::Failed);
}

JournaledWrite::Outcome JournaledWrite::AfterCut(std::string_view name, const std::string& finished,
                                                 Outcome otherwise)
{
    if (!finished.empty() && finished == name)
        return Outcome::Written;
    if (m_state.kind == State::Kind::Pending && m_state.target == name) {
        m_decided = name;
        return Outcome::Decided;
    }
    return otherwise;
}

void JournaledWrite::Look(Told& told)
{
    m_state = Recover(&told);
    // A journal found clear names no write any more: one that was decided is done.
    if (m_state.kind == State::Kind::Clear)
        m_decided.clear();
}

JournaledWrite::Outcome JournaledWrite::WriteNew(std::string_view name, const uint8_t* data, int32_t size,
                                                 std::vector<Follower>* followers)
{
    // The state is clear: the journal holds nothing, and the file holds nothing either.
    std::vector<Entry> files{Entry::Of(name, {}, data, size_t(size), InstrumentPacket::kChunk)};
    std::vector<uint8_t> staged;
    // A follower that already holds its new content is neither named nor written; one that held
    // nothing needs no staging copy (cut, it is removed with the new file).
    std::vector<Follower*> due;
    bool listed = false;
    if (followers) {
        for (Follower& f : *followers) {
            Content before;
            if (!Before(f.name, before))
                return Outcome::Failed;
            if (before == Content::Of(f.bytes))
                continue;
            listed = true;
            due.push_back(&f);
            files.push_back(Entry::Of(f.name, before, f.bytes.data(), f.bytes.size(),
                                      before.size == 0 ? InstrumentPacket::kChunk : 0));
            f.staged = before.size != 0;
            if (f.staged)
                staged.insert(staged.end(), f.bytes.begin(), f.bytes.end());
        }
    }
    if (!staged.empty()) {
        // The followers that replace something wait in the staging copy until the new file is whole.
        const bool stagingClear = std::exchange(m_stagingClear, false);
        if (!m_requests.WriteFresh(kStagingFile, staged.data(), int32_t(staged.size()),
                                   stagingClear ? 0 : -1))
            return Failure(); // nothing is named yet; the staging file is written afresh next time
    }
    const std::vector<uint8_t> journal = JournalOf(listed ? Kind::Listed : Kind::Fresh, files);
    m_state = {};
    bool written = m_requests.WriteFresh(kJournalFile, journal.data(), int32_t(journal.size()), 0);
    const bool journalWhole = written;
    written = written && m_requests.WriteFresh(name, data, size, 0);
    const auto carried = [followers] {
        if (followers)
            for (Follower& f : *followers)
                f.carried = true;
    };
    if (!written) {
        // Cut off: the part written goes again (or, when it arrived whole after all, it stays). A new
        // file is never decided: a look that finds it cut removes it. Once its last chunk went out
        // and no look can tell, only the next look knows whether it stays.
        const Outcome failed = Failure();
        const bool mayBeWhole = journalWhole && m_requests.MayHoldAll();
        Told told;
        Look(told);
        if (!told.finished.empty() && told.finished == name) {
            carried();
            return Outcome::Written;
        }
        return m_state.kind != State::Kind::Clear && mayBeWhole ? Outcome::Unknown : failed;
    }
    if (listed) {
        // The new file is whole. With every follower in the staging copy the write is decided from
        // here on; a follower that is new itself is removed, with the new file, when it is cut.
        const bool decided = std::all_of(due.begin(), due.end(), [](const Follower* f) { return f->staged; });
        carried();
        std::vector<std::string> names;
        for (const Follower* f : due)
            names.push_back(f->name);
        m_state = {State::Kind::Pending, std::string(name), names};
        if (decided)
            m_decided = name;
        for (const Follower* f : due) {
            if (!m_requests.WriteFresh(f->name, f->bytes.data(), int32_t(f->bytes.size()))) {
                const Outcome failed = Failure();
                Told told;
                Look(told);
                if (decided)
                    return AfterCut(name, told.finished, Outcome::Failed);
                if (!told.finished.empty() && told.finished == name)
                    return Outcome::Written;
                // Not settled yet: the next look keeps the new file or removes it with its followers.
                return m_state.kind == State::Kind::Clear ? failed : Outcome::Unknown;
            }
        }
        m_decided.clear();
    }
    if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) == kFull) {
        if (!staged.empty())
            m_stagingClear =
                m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
        m_state = {State::Kind::Clear, {}, {}};
    }
    return Outcome::Written;
}

bool JournaledWrite::Clears()
{
    // Before a write, a half-done one is settled whatever the mode.
    Told told;
    Look(told);
    Tell(told);
    return m_state.kind == State::Kind::Clear;
}

void JournaledWrite::Tell(const Told& told) const
{
    if (!told.finished.empty() && m_finished)
        m_finished(told.finished);
    if (!told.removed.empty() && m_rolledBack)
        m_rolledBack(told.removed);
    if (m_kept)
        for (const KeptWrite& kept : told.kept)
            m_kept(kept);
}

bool JournaledWrite::Settled(std::string_view name)
{
    if (m_state.kind == State::Kind::Clear)
        return true;
    if (!m_requests.Transport().IsOpen())
        return false;
    State now;
    if (m_mode == Mode::Finish) {
        Told told;
        Look(told);
        Tell(told);
        now = m_state;
    } else {
        // Only looked at: what the writing program does next is not known, so nothing but a
        // clear journal is kept.
        now = Recover(nullptr);
        if (now.kind == State::Kind::Clear)
            m_state = now;
    }
    if (now.kind == State::Kind::Clear)
        return true;
    const auto names = [name](const std::string& kept) {
        return !kept.empty() && InstrumentNameCodec::EqualsNoCaseAscii(kept, name);
    };
    return now.kind == State::Kind::Pending &&
           (name.empty() || now.target.empty() ||
            (!names(now.target) && std::none_of(now.followers.begin(), now.followers.end(), names)));
}

void JournaledWrite::Opened()
{
    m_state = {};
    if (!m_requests.Transport().IsOpen())
        return;
    if (m_mode == Mode::LookOnly) {
        Settled({});
        return;
    }
    if (!Clears())
        return;
    // A journal cut off right after its create is empty, which reads as no journal at all, and a
    // staging copy cut off before its journal was whole belongs to no write: neither is left
    // behind. A plain delete costs no more than a look, and any answer to the journal's will do
    // (it may have been absent).
    if (m_journalReadEmpty)
        m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply);
    if (!m_stagingClear)
        m_stagingClear =
            m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
}

JournaledWrite::State JournaledWrite::Recover(Told* told)
{
    using StateKind = State::Kind;
    const bool finish = told != nullptr;
    std::vector<uint8_t> bytes;
    const int32_t size = m_requests.ReadWhole(kJournalFile, bytes, true);
    if (size < 0)
        return finish ? m_state : State{};
    m_journalReadEmpty = size == 0;
    if (size == 0)
        return {StateKind::Clear, {}};
    std::optional<Journal> journal = Parse(bytes);
    if (journal && !std::all_of(journal->files.begin(), journal->files.end(),
                                [](const Entry& e) { return NamesAFile(e.name); }))
        journal.reset();
    if (!finish) {
        if (!journal) // a journal cut short names nothing
            return {StateKind::Pending, {}, {}};
        // Followers are rewritten only once their new file is whole; until then they hold what they held.
        const Entry& target = journal->files.front();
        std::vector<std::string> followers;
        const int32_t held = journal->kind == Kind::Listed ? m_requests.StoredSize(target.name) : -1;
        if (held < 0 || uint32_t(held) >= target.after.size)
            for (size_t i = 1; i < journal->files.size(); ++i)
                followers.push_back(journal->files[i].name);
        return {StateKind::Pending, target.name, followers};
    }
    const auto drop = [this](bool staged) {
        if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) != kFull)
            return false;
        if (staged)
            m_stagingClear =
                m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
        return true;
    };
    if (!journal) {
        // A journal that reads the same twice is what the instrument holds: one cut short (before
        // it was whole nothing it names was touched) or none of ours. One that reads otherwise the
        // second time was misread, and is read again next time.
        if (!JournaledFiles::ReadsTheSame(bytes, [this](std::vector<uint8_t>& again) {
                return m_requests.ReadWhole(kJournalFile, again, true) >= 0;
            }))
            return m_state;
        return drop(true) ? State{StateKind::Clear, {}} : m_state;
    }
    std::vector<std::string> followers;
    for (size_t i = 1; i < journal->files.size(); ++i)
        followers.push_back(journal->files[i].name);
    const State pending{StateKind::Pending, journal->files.front().name, followers};
    WriteFiles files(m_requests, *journal);
    const std::optional<JournaledFiles::Settlement> settled = JournaledFiles::SettleFiles(files);
    if (!settled || !drop(journal->kind != Kind::Fresh))
        return pending;
    const JournaledFiles::Settlement& s = *settled;
    const Entry& target = journal->files.front();
    const bool targetKept = std::find(s.kept.begin(), s.kept.end(), size_t(0)) != s.kept.end();
    // Told once, and only what is true: the write stands done, or is not on the instrument (save
    // it again), or a file of it is the instrument's own now. A file of the instrument's beside a
    // write that settled either way changes nothing the operator must do.
    // A cut copy nothing could complete or undo is not stored either.
    if (s.settle == JournaledFiles::Settle::Forward && !targetKept)
        told->finished = target.name;
    else if (s.kept.empty() || (s.settle == JournaledFiles::Settle::Back && !targetKept))
        told->removed = target.name;
    else
        for (const size_t k : s.kept)
            told->kept.push_back({target.name, journal->files[k].name, files.Removed(k)});
    return {StateKind::Clear, {}, {}};
}
