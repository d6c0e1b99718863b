#include "link/JournaledWrite.h"

#include "link/Checksum.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace
{
constexpr ReplyResult kFull = ReplyResult::Full;

// The journal of a write: which file it replaces and what the staging copy must hold, sealed by a
// checksum of its own so that a journal cut short is never taken for one that is whole.
//   "TJNL", version, name length n, n bytes of the name (UTF-8), content size, content CRC-32,
//   CRC-32 of everything before; all numbers 32-bit little-endian. Version 1: the content is in the
//   staging copy; version 2: a new file written directly, with no staging copy. Version 3: a new file
//   as version 2, then the follower's name length, name, size and CRC-32 (its content in the staging
//   copy) before the checksum.
struct JournalRecord {
    std::string target;
    uint32_t size = 0;
    uint32_t crc = 0;
    bool fresh = false;
    std::string follower; // version 3 only
    uint32_t followerSize = 0;
    uint32_t followerCrc = 0;

    static constexpr uint8_t kMagic[4] = {'T', 'J', 'N', 'L'};
    static constexpr uint8_t kListed = 3;

    static std::vector<uint8_t> Build(std::string_view name, const uint8_t* data, int32_t size, bool fresh,
                                      const JournaledWrite::Follower* follower = nullptr)
    {
        std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
        out.push_back(follower ? kListed : fresh ? 2 : 1);
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        le::AppendU32(out, static_cast<uint32_t>(size));
        le::AppendU32(out, Crc32(data, static_cast<size_t>(size)));
        if (follower) {
            out.push_back(static_cast<uint8_t>(follower->name.size()));
            out.insert(out.end(), follower->name.begin(), follower->name.end());
            le::AppendU32(out, static_cast<uint32_t>(follower->bytes.size()));
            le::AppendU32(out, Crc32(follower->bytes.data(), follower->bytes.size()));
        }
        le::AppendU32(out, Crc32(out.data(), out.size()));
        return out;
    }

    // Whether `bytes` are shorter than the journal they begin: a cut only ever makes a file shorter,
    // so a journal of its full length (or longer) that does not parse was misread, not cut.
    static bool CutShort(const std::vector<uint8_t>& bytes)
    {
        if (bytes.size() < 6)
            return true;
        const size_t n = bytes[5];
        if (bytes[4] != kListed)
            return bytes.size() < 6 + n + 12;
        // A new record with its list: the list's name length follows the record's part.
        if (bytes.size() < 6 + n + 8 + 1)
            return true;
        return bytes.size() < 6 + n + 8 + 1 + size_t(bytes[6 + n + 8]) + 12;
    }

    static std::optional<JournalRecord> Parse(const std::vector<uint8_t>& bytes)
    {
        if (bytes.size() >= 6 && bytes[4] == kListed)
            return ParseListed(bytes);
        if (bytes.size() < 6 + 12 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()) ||
            (bytes[4] != 1 && bytes[4] != 2))
            return std::nullopt;
        const size_t n = bytes[5];
        if (n == 0 || bytes.size() != 6 + n + 12)
            return std::nullopt;
        const uint8_t* tail = bytes.data() + 6 + n;
        if (le::ReadU32(tail + 8) != Crc32(bytes.data(), 6 + n + 8))
            return std::nullopt;
        JournalRecord r;
        r.target.assign(reinterpret_cast<const char*>(bytes.data() + 6), n);
        r.size = le::ReadU32(tail);
        r.crc = le::ReadU32(tail + 4);
        r.fresh = bytes[4] == 2;
        return r;
    }

    static std::optional<JournalRecord> ParseListed(const std::vector<uint8_t>& bytes)
    {
        if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
            return std::nullopt;
        const size_t n = bytes[5];
        if (n == 0 || bytes.size() < 6 + n + 8 + 1)
            return std::nullopt;
        const size_t m = bytes[6 + n + 8];
        const size_t whole = 6 + n + 8 + 1 + m + 8 + 4;
        if (m == 0 || bytes.size() != whole ||
            le::ReadU32(bytes.data() + whole - 4) != Crc32(bytes.data(), whole - 4))
            return std::nullopt;
        JournalRecord r;
        r.target.assign(reinterpret_cast<const char*>(bytes.data() + 6), n);
        r.size = le::ReadU32(bytes.data() + 6 + n);
        r.crc = le::ReadU32(bytes.data() + 6 + n + 4);
        r.fresh = true;
        const uint8_t* f = bytes.data() + 6 + n + 8 + 1;
        r.follower.assign(reinterpret_cast<const char*>(f), m);
        r.followerSize = le::ReadU32(f + m);
        r.followerCrc = le::ReadU32(f + m + 4);
        return r;
    }

    // What a copy of the content (the staging copy, or a new file written directly) holds, judged
    // the same way as the journal itself: shorter than the content was cut; of its length or
    // longer and not matching, misread.
    enum class Held { Whole, Cut, Misread };
    Held Judge(const std::vector<uint8_t>& held) const
    {
        if (held.size() < size)
            return Held::Cut;
        return held.size() == size && Crc32(held.data(), held.size()) == crc ? Held::Whole : Held::Misread;
    }
    bool FollowerMatches(const std::vector<uint8_t>& staged) const
    {
        return staged.size() == followerSize && Crc32(staged.data(), staged.size()) == followerCrc;
    }
};
} // namespace

std::vector<uint8_t> JournaledWrite::JournalOf(std::string_view name, const uint8_t* data, int32_t size,
                                               bool fresh)
{
    return JournalRecord::Build(name, data, size, fresh);
}

std::vector<uint8_t> JournaledWrite::JournalOf(std::string_view name, const uint8_t* data, int32_t size,
                                               const Follower& follower)
{
    return JournalRecord::Build(name, data, size, true, &follower);
}

JournaledWrite::Outcome JournaledWrite::Failure() const
{
    return m_requests.LastChunkRefused() ? Outcome::Refused : Outcome::Failed;
}

JournaledWrite::Outcome JournaledWrite::Write(std::string_view name, const uint8_t* data, int32_t size,
                                              bool mayBeNew, Follower* follower)
{
    if (m_state.kind != State::Kind::Clear && !Clears())
        return Outcome::Failed;
    // Clear: the journal holds nothing, so it is created without a look at its size.
    int32_t held = -1;
    if (mayBeNew) {
        held = m_requests.StoredSize(name);
        if (held < 0)
            return Outcome::Failed;
        if (held == 0)
            return WriteNew(name, data, size, follower);
    }
    const std::vector<uint8_t> journal = JournalOf(name, data, size);
    const bool stagingClear = std::exchange(m_stagingClear, false);
    if (!m_requests.WriteFresh(kStagingFile, data, size, stagingClear ? 0 : -1))
        return Failure(); // the target was not touched; the staging file is written afresh next time
    m_state = {};
    if (!m_requests.WriteFresh(kJournalFile, journal.data(), int32_t(journal.size()), 0)) {
        // The journal may have arrived whole all the same: the look at it decides.
        std::string finished;
        Look(&finished);
        return AfterCut(name, finished, Outcome::Failed);
    }
    // The journal is whole: from here on the write is decided, and only its finish may wait.
    m_state = {State::Kind::Pending, std::string(name)};
    m_decided = name;
    if (m_requests.WriteFresh(name, data, size, held)) {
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
    std::string finished;
    Look(&finished);
    return AfterCut(name, finished, Outcome::Failed);
}

JournaledWrite::Outcome JournaledWrite::Finish(std::string_view name)
{
    if (m_decided.empty() || m_decided != name)
        return Outcome::Failed;
    if (!m_requests.Transport().IsOpen())
        return Outcome::Decided;
    std::string finished;
    Look(&finished);
    return AfterCut(name, finished, Outcome::Failed);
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

void JournaledWrite::Look(std::string* finished)
{
    m_removed.clear();
    m_state = Recover(finished);
    // A journal found clear names no write any more: one that was decided is done.
    if (m_state.kind == State::Kind::Clear)
        m_decided.clear();
}

JournaledWrite::Outcome JournaledWrite::WriteNew(std::string_view name, const uint8_t* data, int32_t size,
                                                 Follower* follower)
{
    // The state is clear: the journal holds nothing, and the look just made found the file empty.
    if (follower) {
        // The follower waits in the staging copy until the new file is whole.
        const bool stagingClear = std::exchange(m_stagingClear, false);
        if (!m_requests.WriteFresh(kStagingFile, follower->bytes.data(), int32_t(follower->bytes.size()),
                                   stagingClear ? 0 : -1))
            return Failure(); // nothing is named yet; the staging file is written afresh next time
    }
    const std::vector<uint8_t> journal =
        follower ? JournalOf(name, data, size, *follower) : JournalOf(name, data, size, true);
    m_state = {};
    bool written = m_requests.WriteFresh(kJournalFile, journal.data(), int32_t(journal.size()), 0);
    const bool journalWhole = written;
    written = written && m_requests.WriteFresh(name, data, size, 0);
    if (!written) {
        // Cut off: the part written goes again (or, when it arrived whole after all, it stays). A new
        // file is never decided: a look that finds it cut removes it. Once its last chunk went out
        // and no look can tell, only the next look knows whether it stays.
        const Outcome failed = Failure();
        const bool mayBeWhole = journalWhole && m_requests.MayHoldAll();
        std::string finished;
        Look(&finished);
        if (!finished.empty() && finished == name) {
            if (follower)
                follower->carried = true;
            return Outcome::Written;
        }
        return m_state.kind != State::Kind::Clear && mayBeWhole ? Outcome::Unknown : failed;
    }
    if (follower) {
        // The new file is whole: its follower is decided from here on.
        follower->carried = true;
        m_state = {State::Kind::Pending, std::string(name), follower->name};
        m_decided = name;
        if (!m_requests.WriteFresh(follower->name, follower->bytes.data(), int32_t(follower->bytes.size()))) {
            std::string finished;
            Look(&finished);
            return AfterCut(name, finished, Outcome::Failed);
        }
        m_decided.clear();
    }
    if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) == kFull) {
        if (follower)
            m_stagingClear =
                m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
        m_state = {State::Kind::Clear, {}, {}};
    }
    return Outcome::Written;
}

bool JournaledWrite::Clears()
{
    // Before a write, a half-done one is finished or rolled back whatever the mode.
    std::string finished;
    Look(&finished);
    Told(finished);
    return m_state.kind == State::Kind::Clear;
}

void JournaledWrite::Told(const std::string& finished)
{
    if (!finished.empty() && m_finished)
        m_finished(finished);
    if (const std::string removed = std::exchange(m_removed, {}); !removed.empty() && m_rolledBack)
        m_rolledBack(removed);
}

bool JournaledWrite::Settled(std::string_view name)
{
    if (m_state.kind == State::Kind::Clear)
        return true;
    if (!m_requests.Transport().IsOpen())
        return false;
    State now;
    if (m_mode == Mode::Finish) {
        std::string finished;
        Look(&finished);
        Told(finished);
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
           (name.empty() || now.target.empty() || (!names(now.target) && !names(now.follower)));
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

JournaledWrite::State JournaledWrite::Recover(std::string* finished)
{
    using Kind = State::Kind;
    const bool finish = finished != nullptr;
    std::vector<uint8_t> bytes;
    const int32_t size = m_requests.ReadWhole(kJournalFile, bytes, true);
    if (size < 0)
        return finish ? m_state : State{};
    m_journalReadEmpty = size == 0;
    if (size == 0)
        return {Kind::Clear, {}};
    const std::optional<JournalRecord> record = JournalRecord::Parse(bytes);
    if (!finish) {
        if (!record) // a journal cut short names nothing
            return {Kind::Pending, {}, {}};
        // A follower is rewritten only once its new file is whole; until then it holds what it held.
        std::string follower = record->follower;
        if (!follower.empty()) {
            const int32_t held = m_requests.StoredSize(record->target);
            if (held >= 0 && uint32_t(held) < record->size)
                follower.clear();
        }
        return {Kind::Pending, record->target, follower};
    }
    // Unfinished, every file but the one a whole journal names is whole; a journal that cannot be
    // judged keeps every file off.
    const State pending = record ? State{Kind::Pending, record->target, record->follower} : m_state;
    // A journal of its full length that does not parse was misread: it is read again next time.
    if (!record && !JournalRecord::CutShort(bytes))
        return pending;
    if (record && record->fresh) {
        // A new file written directly: it stays when whole, and goes when it was cut.
        std::vector<uint8_t> held;
        const int32_t heldSize = m_requests.ReadWhole(record->target, held, true);
        if (heldSize < 0)
            return pending;
        const JournalRecord::Held judged = record->Judge(held);
        if (judged == JournalRecord::Held::Misread)
            return pending;
        const bool whole = judged == JournalRecord::Held::Whole;
        if (!whole) {
            // An empty file may be one created before the cut, or none at all: any answer will do.
            const ReplyResult removed =
                m_requests.Send(FileSubCommand::Delete, record->target, InstrumentPacket::kShortReply);
            if (removed == ReplyResult::Failed || (heldSize > 0 && removed != kFull))
                return pending;
        } else if (!record->follower.empty()) {
            // Arrived whole: its follower is written from the staging copy, which was whole before
            // the journal was; a copy that does not match was misread and is read again next time.
            std::vector<uint8_t> staged;
            if (m_requests.ReadWhole(kStagingFile, staged, true) < 0 || !record->FollowerMatches(staged) ||
                !m_requests.WriteFresh(record->follower, staged.data(), int32_t(staged.size())))
                return pending;
        }
        if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) != kFull)
            return pending;
        if (whole && !record->follower.empty())
            m_stagingClear =
                m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
        if (whole)
            *finished = record->target;
        else
            m_removed = record->target;
        return {Kind::Clear, {}, {}};
    }
    std::vector<uint8_t> staged;
    int32_t stagedSize = 0;
    if (record) {
        stagedSize = m_requests.ReadWhole(kStagingFile, staged, true);
        if (stagedSize < 0)
            return pending;
    }
    // The staging file was whole before the journal was written, and the target is rewritten only
    // from a whole one: a journal cut short, or a staging copy shorter than the journal says, never
    // reached the target. Rolled back.
    const JournalRecord::Held judged = record ? record->Judge(staged) : JournalRecord::Held::Cut;
    if (judged == JournalRecord::Held::Cut) {
        if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) != kFull)
            return pending;
        return {Kind::Clear, {}};
    }
    // A copy of its full length that does not match was misread: read again next time rather than
    // given up.
    if (judged == JournalRecord::Held::Misread)
        return pending;
    if (!m_requests.WriteFresh(record->target, staged.data(), stagedSize))
        return pending;
    if (m_requests.Send(FileSubCommand::Delete, kJournalFile, InstrumentPacket::kShortReply) != kFull)
        return pending;
    m_stagingClear =
        m_requests.Send(FileSubCommand::Delete, kStagingFile, InstrumentPacket::kShortReply) == kFull;
    *finished = record->target;
    return {Kind::Clear, {}};
}
