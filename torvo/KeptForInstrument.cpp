#include "torvo/KeptForInstrument.h"

#include "platform/LittleEndian.h"
#include "torvo/KeptSetupFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>

const char* FamilySetupFile(MeasuringFamily family)
{
    static const char* const files[kMeasuringFamilyCount] = {"KMSEL10.ini", "KMSEL20.ini", "KMSEL30.ini"};
    return files[FamilyNumber(family)];
}

std::optional<std::vector<uint8_t>> ReadFamilyFile(IFileService* files, MeasuringFamily family)
{
    // Taken for an absent file, a read that went unanswered would have a set-up stored over the
    // operator's: it is asked once more, and then the file is left alone.
    std::vector<uint8_t> stored;
    for (int attempt = 0; attempt < 2 && files; ++attempt)
        if (files->ReadInstrumentFileStrict(FamilySetupFile(family), stored) >= 0)
            return stored;
    return std::nullopt;
}

namespace
{
constexpr uint8_t kKeptMagic[4] = {'T', 'V', 'K', 'S'};
// Version 1 did not hold the model byte, version 2 not the time it was kept.
constexpr uint8_t kKeptVersion = 3;
constexpr uint8_t kKeptVersionWithoutTime = 2;
constexpr uint8_t kKeptVersionWithoutModel = 1;
constexpr uint32_t kMaxKeptRecord = 64 * 1024;

constexpr uint8_t kCursorMagic[4] = {'T', 'V', 'K', 'C'};
constexpr uint8_t kCursorVersion = 2;

uint8_t IdentityFlags(const KeptForInstrument::Identity& id)
{
    return uint8_t((id.extended ? 1 : 0) | (id.variant1 ? 2 : 0) | (id.variant2 ? 4 : 0) |
                   (id.variant3 ? 8 : 0));
}

void AppendIdentity(std::vector<uint8_t>& out, const KeptForInstrument::Identity& id)
{
    out.push_back(uint8_t(id.model));
    le::AppendU32(out, uint32_t(id.firmware));
    out.push_back(IdentityFlags(id));
}

// Six bytes as AppendIdentity writes them; false for flags no identity has.
bool ReadIdentity(const uint8_t* p, KeptForInstrument::Identity& id)
{
    if ((p[5] & ~0x0F) != 0)
        return false;
    id.model = p[0];
    id.firmware = int(le::ReadU32(p + 1));
    id.extended = (p[5] & 1) != 0;
    id.variant1 = (p[5] & 2) != 0;
    id.variant2 = (p[5] & 4) != 0;
    id.variant3 = (p[5] & 8) != 0;
    return true;
}

const char* SetAsideReason(KeptSetAside why)
{
    switch (why) {
    case KeptSetAside::InstrumentChanged:
        return "the instrument's own set-up changed after it was kept";
    case KeptSetAside::EarlierVersion:
        return "it was kept by an earlier version that did not note the instrument's model";
    case KeptSetAside::Replaced:
        return "a set-up kept for another instrument took its place";
    case KeptSetAside::Superseded:
        return "the instrument holds a set-up of its own since, and this PC stored a newer one there";
    }
    return "";
}

// When the file at `path` was last written, in seconds since 1970; 0 when unknown.
int64_t FileTime(const std::string& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : 0;
}

const char* LoggerName(MeasuringFamily logger)
{
    return LoggerSlot(logger) == 0 ? "thickness" : "corrosion";
}
} // namespace

std::vector<uint8_t> KeptForInstrument::Encode(const Setup& kept)
{
    // Magic, version, family, the instrument's identity (model byte, firmware, flags), when it was
    // kept, then the family file it held and the set-up, each with its length.
    std::vector<uint8_t> out(std::begin(kKeptMagic), std::end(kKeptMagic));
    out.push_back(kKeptVersion);
    out.push_back(uint8_t(FamilyNumber(kept.family)));
    AppendIdentity(out, kept.instrument);
    le::AppendU32(out, uint32_t(uint64_t(kept.keptAt)));
    le::AppendU32(out, uint32_t(uint64_t(kept.keptAt) >> 32));
    le::AppendU32(out, uint32_t(kept.stored.size()));
    out.insert(out.end(), kept.stored.begin(), kept.stored.end());
    le::AppendU32(out, uint32_t(kept.record.size()));
    out.insert(out.end(), kept.record.begin(), kept.record.end());
    return out;
}

KeptForInstrument::Decoded KeptForInstrument::Decode(const std::vector<uint8_t>& bytes, Setup& kept)
{
    size_t at = 0;
    const auto take = [&bytes, &at](size_t n) -> const uint8_t* {
        if (bytes.size() - at < n)
            return nullptr;
        const uint8_t* p = bytes.data() + at;
        at += n;
        return p;
    };
    const uint8_t* head = take(6);
    if (!head || !std::equal(std::begin(kKeptMagic), std::end(kKeptMagic), head) ||
        head[5] != FamilyNumber(kept.family))
        return Decoded::Bad;
    if (head[4] == kKeptVersionWithoutModel)
        return Decoded::Earlier;
    const bool withTime = head[4] == kKeptVersion;
    const uint8_t* identity = withTime || head[4] == kKeptVersionWithoutTime ? take(6) : nullptr;
    if (!identity || !ReadIdentity(identity, kept.instrument))
        return Decoded::Bad;
    kept.keptAt = 0;
    if (withTime) {
        const uint8_t* time = take(8);
        if (!time)
            return Decoded::Bad;
        kept.keptAt = int64_t(uint64_t(le::ReadU32(time)) | uint64_t(le::ReadU32(time + 4)) << 32);
    }
    for (std::vector<uint8_t>* part : {&kept.stored, &kept.record}) {
        const uint8_t* length = take(4);
        if (!length || le::ReadU32(length) > kMaxKeptRecord)
            return Decoded::Bad;
        const uint32_t n = le::ReadU32(length);
        const uint8_t* data = take(n);
        if (!data)
            return Decoded::Bad;
        part->assign(data, data + n);
    }
    return at == bytes.size() && !kept.record.empty() ? Decoded::Kept : Decoded::Bad;
}

KeptForInstrument::Identity KeptForInstrument::Current()
{
    return {m_link.ModelByte(),          m_link.FirmwareVersion(),    m_link.IsExtendedModel(),
            m_link.IsHardwareVariant1(), m_link.IsHardwareVariant2(), m_link.IsHardwareVariant3()};
}

std::string KeptForInstrument::SetAsideFolder() const
{
    return m_folder.empty() ? std::string() : m_folder + "/set-aside";
}

std::string KeptForInstrument::KeptFile(MeasuringFamily family) const
{
    if (m_folder.empty())
        return {};
    return m_folder + "/" + FamilySetupFile(family) + ".kept";
}

void KeptForInstrument::SetFolder(const std::string& folder)
{
    m_folder = folder;
    LoadCursors();
    for (size_t n = 0; n < m_setups.size(); ++n) {
        const MeasuringFamily family = FamilyFromNumber(int64_t(n)).value_or(MeasuringFamily::FlawDetection);
        m_unread[n] = false;
        const std::string path = KeptFile(family);
        std::vector<uint8_t> bytes;
        std::string error;
        if (path.empty() || !torvo::ReadKeptSetupFile(path, bytes, error)) {
            if (!path.empty() && error != std::strerror(ENOENT)) {
                std::fprintf(stderr, "Torvo: %s: %s; it is left as it is\n", path.c_str(), error.c_str());
                m_unread[n] = true;
            }
            continue;
        }
        Setup kept;
        kept.family = family;
        kept.onPc = true;
        switch (Decode(bytes, kept)) {
        case Decoded::Kept:
            // One kept before the time was noted was written when it was kept.
            if (kept.keptAt == 0)
                kept.keptAt = FileTime(path);
            m_setups[n] = std::move(kept);
            break;
        case Decoded::Bad:
            // Left where it is, and not written over: nothing the operator kept is thrown away
            // unseen (a later version's file reads as this).
            std::fprintf(stderr, "Torvo: %s is not a kept set-up; it is left as it is\n", path.c_str());
            m_unread[n] = true;
            break;
        case Decoded::Earlier: {
            // It cannot say which model it came from, so it goes to none; the operator is told
            // where it lies.
            std::string moved;
            if (!torvo::SetKeptSetupFileAside(path, SetAsideFolder(), FamilySetupFile(family), moved,
                                              error)) {
                std::fprintf(stderr, "Torvo: %s: %s; it is left as it is\n", path.c_str(), error.c_str());
                m_unread[n] = true;
                break;
            }
            std::fprintf(stderr, "Torvo: %s is not stored on any instrument: %s; it is set aside as %s\n",
                         path.c_str(), SetAsideReason(KeptSetAside::EarlierVersion), moved.c_str());
            m_setAsideNotice = KeptSetAside::EarlierVersion;
            break;
        }
        }
    }
}

bool KeptForInstrument::Keep(Setup kept)
{
    const MeasuringFamily family = kept.family;
    std::optional<Setup>& slot = m_setups[FamilyNumber(family)];
    // One place a family: a set-up still waiting for another instrument, or for this one over
    // another stored set-up, makes way only once it is set aside; the file of a set-up this program
    // could not read, the same.
    m_notKept.reset();
    m_fileError.clear();
    // One the operator said belongs to another instrument of this kind is that instrument's, whatever
    // mark it shares with this one.
    const bool same = slot && slot->instrument == kept.instrument && slot->stored == kept.stored &&
                      m_answer[FamilyNumber(family)] != false;
    const bool free = slot ? same || SetAside(family, KeptSetAside::Replaced) : ClearUnread(family);
    if (!free) {
        using Holds = NotKeptBlock::Holds;
        const Holds holds = !slot ? Holds::Unreadable
                            : slot->instrument != kept.instrument || slot->stored == kept.stored
                                ? Holds::KeptForAnother
                                : Holds::KeptEarlier;
        m_notKept = NotKeptBlock{holds, KeptFile(family), m_fileError};
        std::fprintf(stderr,
                     "Torvo: the set-up of the screen (%s) is not kept: the set-up kept in its place could "
                     "not be set aside\n",
                     FamilySetupFile(family));
        return false;
    }
    // The very set-up kept again (its screen came back with it and was left unchanged): it stays as
    // it was kept, its file on the PC untouched.
    if (same && slot->record == kept.record && slot->onPc)
        return true;
    // Kept again over the same mark (its screen came back with it and was left) it keeps what the
    // operator answered for it; any other is new to them.
    if (!slot || !(slot->instrument == kept.instrument) || slot->stored != kept.stored)
        m_answer[FamilyNumber(family)].reset();
    if (kept.keptAt == 0)
        kept.keptAt = int64_t(std::time(nullptr));
    kept.onPc = SaveFile(family, kept);
    slot = std::move(kept);
    return true;
}

bool KeptForInstrument::ClearUnread(MeasuringFamily family)
{
    const size_t n = FamilyNumber(family);
    if (!m_unread[n])
        return true;
    std::string moved, error;
    const std::string path = KeptFile(family);
    if (!torvo::SetKeptSetupFileAside(path, SetAsideFolder(), FamilySetupFile(family), moved, error)) {
        std::fprintf(stderr, "Torvo: %s could not be set aside%s%s\n", path.c_str(),
                     error.empty() ? "" : ": ", error.c_str());
        m_fileError = error;
        return false;
    }
    std::fprintf(stderr, "Torvo: %s makes way for the set-up of the screen; it is set aside as %s\n",
                 path.c_str(), moved.c_str());
    m_unread[n] = false;
    m_setAsideNotice = KeptSetAside::Replaced;
    return true;
}

KeptSetupNote KeptForInstrument::NoteOf(const Setup& kept)
{
    return {kept.family, kept.instrument.model, kept.instrument.firmware, kept.keptAt, kept.onPc};
}

KeptForInstrument::Here KeptForInstrument::Judge(MeasuringFamily family, const std::vector<uint8_t>& stored)
{
    const std::optional<Setup>& kept = m_setups[FamilyNumber(family)];
    if (!kept || !(Arrived(*kept, stored) || BelongsHere(*kept, stored)))
        return Here::NotIts;
    // What holds the mark may be another instrument of the kind: only the operator can say.
    std::optional<bool>& answer = m_answer[FamilyNumber(family)];
    if (!answer) {
        if (!m_ask)
            return Here::StaysKept;
        if (!m_operatorAtHand) {
            std::fprintf(stderr,
                         "Torvo: the set-up kept for an instrument of this kind (%s) stays kept for now: "
                         "nobody is asked while the remote peer switches the screen; the operator is asked "
                         "when they open the screen\n",
                         FamilySetupFile(family));
            return Here::StaysKept;
        }
        answer = m_ask(NoteOf(*kept));
        std::fprintf(stderr, "Torvo: the set-up kept for an instrument of this kind (%s) %s\n",
                     FamilySetupFile(family),
                     *answer ? "goes to the instrument connected, as the operator says"
                             : "stays kept on this PC for its own instrument, as the operator says");
    }
    if (!*answer)
        return Here::StaysKept;
    return Arrived(*kept, stored) ? Here::Holds : Here::Store;
}

std::optional<std::vector<uint8_t>> KeptForInstrument::Offer(MeasuringFamily family,
                                                             const std::vector<uint8_t>& stored)
{
    switch (Judge(family, stored)) {
    case Here::Holds:
        Delivered(family);
        return std::nullopt;
    case Here::Store:
        return m_setups[FamilyNumber(family)]->record;
    case Here::NotIts:
    case Here::StaysKept:
        break;
    }
    return std::nullopt;
}

void KeptForInstrument::NewerStored(MeasuringFamily family, const Identity& instrument,
                                    const std::vector<uint8_t>& before, const std::vector<uint8_t>& stored)
{
    const std::optional<Setup>& kept = m_setups[FamilyNumber(family)];
    const std::optional<bool>& answer = m_answer[FamilyNumber(family)];
    if (!kept || !(kept->instrument == instrument) || answer == false || stored == before)
        return;
    // Over its own mark: the operator was asked when the screen began (a Yes stored it), unless
    // nobody was there to ask; the mark is gone now, so it is settled here. Otherwise an instrument
    // that held nothing, or the kept set-up itself, tells nothing of its own.
    if (before == kept->stored ? answer.has_value() : before.empty() || before == kept->record)
        return;
    m_older[FamilyNumber(family)] = true;
}

void KeptForInstrument::ForgetAnswers()
{
    m_answer = {};
    m_older = {};
    for (KeptCursor& kept : m_cursors)
        kept.itsOwn.reset();
}

void KeptForInstrument::KeptFromInstrumentOpen(MeasuringFamily family)
{
    if (Has(family))
        m_answer[FamilyNumber(family)] = true;
}

void KeptForInstrument::SettleOlder()
{
    // The question waits for a page the operator opens.
    if (!m_operatorAtHand)
        return;
    for (size_t n = 0; n < m_setups.size(); ++n) {
        if (!std::exchange(m_older[n], false) || !m_setups[n])
            continue;
        const MeasuringFamily family = m_setups[n]->family;
        // Known to be its instrument in this run: nothing to ask.
        if (m_answer[n] == true) {
            SetAside(family, KeptSetAside::Superseded);
            continue;
        }
        if (!m_askOlder)
            continue;
        if (m_askOlder(NoteOf(*m_setups[n]))) {
            SetAside(family, KeptSetAside::Superseded);
            continue;
        }
        // Another of its kind, as the operator says: the question is not asked again in this run.
        m_answer[n] = false;
        std::fprintf(stderr,
                     "Torvo: the set-up kept for an instrument of this kind (%s) stays kept on this PC for "
                     "its own instrument, as the operator says\n",
                     FamilySetupFile(family));
    }
}

void KeptForInstrument::Delivered(MeasuringFamily family)
{
    m_setups[FamilyNumber(family)].reset();
    m_answer[FamilyNumber(family)].reset();
    if (const std::string path = KeptFile(family); !path.empty())
        torvo::RemoveKeptSetupFile(path);
}

bool KeptForInstrument::SetAside(MeasuringFamily family, KeptSetAside why)
{
    std::optional<Setup>& slot = m_setups[FamilyNumber(family)];
    if (!slot)
        return true;
    // Only once it lies in the set-aside folder does it stop waiting: a set-up that cannot be put
    // there stays kept rather than lost.
    if (!slot->onPc)
        slot->onPc = SaveFile(family, *slot);
    std::string moved, error = m_fileError;
    if (!slot->onPc || !torvo::SetKeptSetupFileAside(KeptFile(family), SetAsideFolder(),
                                                     FamilySetupFile(family), moved, error)) {
        m_fileError = error;
        std::fprintf(stderr, "Torvo: the set-up kept for the instrument (%s) could not be set aside%s%s\n",
                     FamilySetupFile(family), error.empty() ? "" : ": ", error.c_str());
        return false;
    }
    std::fprintf(
        stderr,
        "Torvo: the set-up kept for the instrument (%s) is not stored on it: %s; it is set aside as %s\n",
        FamilySetupFile(family), SetAsideReason(why), moved.c_str());
    slot.reset();
    m_answer[FamilyNumber(family)].reset();
    m_setAsideNotice = why;
    return true;
}

void KeptForInstrument::BeforeFamilySetupsErased()
{
    m_erasing = {};
    for (size_t n = 0; n < m_setups.size(); ++n) {
        const std::optional<Setup>& kept = m_setups[n];
        if (!kept || !(kept->instrument == Current()))
            continue;
        const std::optional<std::vector<uint8_t>> stored = ReadFamilyFile(m_files, kept->family);
        m_erasing[n] = stored && BelongsHere(*kept, *stored);
    }
}

void KeptForInstrument::FamilySetupsErased()
{
    for (size_t n = 0; n < m_setups.size(); ++n)
        if (std::exchange(m_erasing[n], false) && m_setups[n])
            SetAside(m_setups[n]->family, KeptSetAside::InstrumentChanged);
}

bool KeptForInstrument::StoreAtEnd()
{
    // The program ends before the screen was entered again: a set-up still waiting goes to its
    // instrument if that is back now, as the screen would have stored it on leaving. This is the
    // operator's last word, so a lost instrument is looked for again whatever the link's hold.
    if (std::none_of(m_setups.begin(), m_setups.end(), [](const auto& kept) { return kept.has_value(); }))
        return false;
    m_link.LookAgain();
    if (m_link.EnumerateDevices() >= 1 && m_link.OpenDevice(0) == 1) {
        for (std::optional<Setup>& kept : m_setups) {
            if (!kept)
                continue;
            const MeasuringFamily family = kept->family;
            const std::optional<std::vector<uint8_t>> stored = ReadFamilyFile(m_files, family);
            const Here here = stored ? Judge(family, *stored) : Here::NotIts;
            if (here == Here::Holds ||
                (here == Here::Store && m_files &&
                 m_files->ReplaceInstrumentFile(FamilySetupFile(family), kept->record.data(),
                                                int32_t(kept->record.size())) == 1))
                Delivered(family);
        }
        m_link.CloseDevice();
    }
    bool onPc = false;
    m_dropped.clear();
    for (std::optional<Setup>& kept : m_setups) {
        if (!kept)
            continue;
        if (kept->onPc || (kept->onPc = SaveFile(kept->family, *kept))) {
            onPc = true;
            continue;
        }
        // Nowhere to keep it: it goes with this run, and the operator is told which it was.
        std::fprintf(stderr,
                     "Torvo: the set-up (%s) kept in this run for the instrument model %d, firmware %d is "
                     "dropped: it is not stored on the instrument and there is no folder on this PC to "
                     "keep it in\n",
                     FamilySetupFile(kept->family), kept->instrument.model, kept->instrument.firmware);
        m_dropped.push_back(NoteOf(*kept));
        kept.reset();
    }
    if (onPc)
        std::fprintf(stderr,
                     "Torvo: the set-up kept for the instrument stays on this PC (%s); when an instrument "
                     "of its kind is connected, Torvo asks whether to store it there\n",
                     m_folder.c_str());
    return onPc;
}

std::vector<KeptSetupNote> KeptForInstrument::KeptSetups() const
{
    std::vector<KeptSetupNote> notes;
    for (const std::optional<Setup>& kept : m_setups) {
        if (kept)
            notes.push_back(NoteOf(*kept));
    }
    return notes;
}

bool KeptForInstrument::SaveFile(MeasuringFamily family, const Setup& kept)
{
    const std::string path = KeptFile(family);
    if (path.empty())
        return false;
    std::string error;
    if (!torvo::WriteKeptSetupFile(path, Encode(kept), error)) {
        std::fprintf(stderr, "Torvo: %s: %s\n", path.c_str(), error.c_str());
        m_fileError = path + ": " + error;
        return false;
    }
    return true;
}

bool KeptForInstrument::BelongsHere(const Setup& kept, const std::vector<uint8_t>& stored)
{
    return kept.instrument == Current() && kept.stored == stored;
}

bool KeptForInstrument::Arrived(const Setup& kept, const std::vector<uint8_t>& stored)
{
    return kept.instrument == Current() && kept.record == stored;
}

// The loggers' cursors: one file each by logger, instrument and mark, so that two instruments of
// one identity never share one and neither makes way for the other.

namespace
{
constexpr uint8_t kCursorVersionWithoutMark = 1;
constexpr size_t kCursorBytesWithoutMark = 4 + 2 + 6 + 32;
constexpr size_t kCursorBytes = kCursorBytesWithoutMark + 16 + 1 + 8;

void AppendPosition(std::vector<uint8_t>& out, const LoggerPosition& at)
{
    for (const int32_t v : at)
        le::AppendU32(out, uint32_t(v));
}

LoggerPosition ReadPosition(const uint8_t* p)
{
    LoggerPosition at{};
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = le::ReadI32(p + 4 * i);
    return at;
}

// The mark's bytes as the file holds them.
std::vector<uint8_t> MarkBytes(const LoggerMark& mark)
{
    std::vector<uint8_t> out;
    AppendPosition(out, mark.cell);
    out.push_back(mark.print.holds ? 1 : 0);
    le::AppendU32(out, mark.print.length);
    le::AppendU32(out, mark.print.crc);
    return out;
}
} // namespace

std::string KeptForInstrument::CursorFile(const KeptCursor& kept) const
{
    if (m_folder.empty())
        return {};
    const MeasuringFamily logger = kept.logger == 0 ? MeasuringFamily::Thickness : MeasuringFamily::Corrosion;
    char name[128];
    const int n =
        std::snprintf(name, sizeof name, "/%s-logger.%d-%d-%u", LoggerName(logger), kept.instrument.model,
                      kept.instrument.firmware, unsigned(IdentityFlags(kept.instrument)));
    if (kept.mark) {
        const std::vector<uint8_t> mark = MarkBytes(*kept.mark);
        std::snprintf(name + n, sizeof name - size_t(n), ".%08x", unsigned(Crc32(mark.data(), mark.size())));
    }
    return m_folder + name + ".cursor";
}

void KeptForInstrument::LoadCursors()
{
    m_cursors.clear();
    m_currentCursor = {};
    std::error_code ec;
    if (m_folder.empty() || !std::filesystem::is_directory(m_folder, ec))
        return;
    // Oldest first: a file replaced by a newer one of the same instrument may be left beside it by a
    // crash between the two, and the newer one wins.
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec))
        if (entry.path().extension() == ".cursor")
            found.emplace_back(entry.last_write_time(ec), entry.path().string());
    std::sort(found.begin(), found.end());
    for (const auto& [written, path] : found) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!torvo::ReadKeptSetupFile(path, bytes, error))
            continue;
        // Magic, version, logger, identity, the cursor Init.ini held and the kept one, then (not in
        // the earlier form) the mark.
        KeptCursor kept;
        const bool withMark = bytes.size() == kCursorBytes && bytes.size() > 4 && bytes[4] == kCursorVersion;
        const bool earlier = bytes.size() == kCursorBytesWithoutMark && bytes[4] == kCursorVersionWithoutMark;
        if ((!withMark && !earlier) ||
            !std::equal(std::begin(kCursorMagic), std::end(kCursorMagic), bytes.data()) || bytes[5] > 1 ||
            !ReadIdentity(bytes.data() + 6, kept.instrument)) {
            std::fprintf(stderr, "Torvo: %s is not a kept logger position; it is left as it is\n",
                         path.c_str());
            continue;
        }
        kept.logger = bytes[5];
        kept.over = ReadPosition(bytes.data() + 12);
        kept.cursor = ReadPosition(bytes.data() + 28);
        if (withMark) {
            const uint8_t* p = bytes.data() + kCursorBytesWithoutMark;
            kept.mark = LoggerMark{ReadPosition(p), {p[16] != 0, le::ReadU32(p + 17), le::ReadU32(p + 21)}};
        }
        kept.file = path;
        kept.keptAt = FileTime(path);
        m_cursors.push_back(std::move(kept));
    }
}

bool KeptForInstrument::SaveCursor(KeptCursor& kept)
{
    std::string path = CursorFile(kept);
    if (path.empty())
        return false;
    // Two instruments of one kind may leave the same mark (the operator said the other's is not this
    // one's): each keeps a file of its own, never one written over the other's.
    const auto taken = [this, &kept](const std::string& name) {
        std::error_code ec;
        return name != kept.file &&
               (std::filesystem::exists(name, ec) ||
                std::any_of(m_cursors.begin(), m_cursors.end(),
                            [&](const KeptCursor& other) { return other.file == name; }));
    };
    const std::string stem = path.substr(0, path.size() - std::strlen(".cursor"));
    for (int n = 2; taken(path) && n < 1000; ++n)
        path = stem + "-" + std::to_string(n) + ".cursor";
    if (taken(path))
        return false;
    std::vector<uint8_t> bytes(std::begin(kCursorMagic), std::end(kCursorMagic));
    bytes.push_back(kCursorVersion);
    bytes.push_back(uint8_t(kept.logger));
    AppendIdentity(bytes, kept.instrument);
    AppendPosition(bytes, kept.over);
    AppendPosition(bytes, kept.cursor);
    if (kept.mark) {
        const std::vector<uint8_t> mark = MarkBytes(*kept.mark);
        bytes.insert(bytes.end(), mark.begin(), mark.end());
    }
    std::string error;
    if (!torvo::WriteKeptSetupFile(path, bytes, error)) {
        std::fprintf(stderr, "Torvo: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // The file it replaces (an earlier mark of the same instrument, or the earlier form) goes only
    // once the new one is whole.
    if (!kept.file.empty() && kept.file != path)
        torvo::RemoveKeptSetupFile(kept.file);
    kept.file = path;
    return true;
}

void KeptForInstrument::RemoveCursor(size_t at)
{
    if (!m_cursors[at].file.empty())
        torvo::RemoveKeptSetupFile(m_cursors[at].file);
    m_cursors.erase(m_cursors.begin() + std::ptrdiff_t(at));
    for (std::optional<size_t>& current : m_currentCursor)
        if (current && *current == at)
            current.reset();
        else if (current && *current > at)
            --*current;
}

KeptForInstrument::Start KeptForInstrument::StartCursor(MeasuringFamily logger, const LoggerPosition& holds,
                                                        ILoggerCellProbe& probe)
{
    const size_t slot = LoggerSlot(logger);
    m_currentCursor[slot].reset();
    Start start{holds, holds, false, std::nullopt};
    const Identity instrument = Current();
    for (size_t n = 0; n < m_cursors.size();) {
        const KeptCursor& kept = m_cursors[n];
        if (kept.logger != slot || !(kept.instrument == instrument)) {
            ++n;
            continue;
        }
        // Another instrument's (or this one's after it went over that cell on its own): it stays.
        const LoggerPosition cell = kept.mark ? kept.mark->cell : kept.cursor;
        const std::optional<LoggerCellPrint> print = probe.Probe(cell);
        if (!print || (kept.mark ? !(*print == kept.mark->print) : !print->holds)) {
            ++n;
            continue;
        }
        // A logger that holds the mark may be another instrument's of this kind: the kept cursor
        // goes, or is settled, only as the operator says. One over another cursor is not asked
        // about: it cannot go here, and it is dropped only where this run knows the instrument is
        // its own (which then moved on without this PC).
        const bool asks = kept.over == holds || kept.cursor == holds;
        if (!(asks ? CursorIsOwn(m_cursors[n], logger) : kept.itsOwn == true)) {
            ++n;
            continue;
        }
        if (kept.cursor == holds) {
            // A write cut off after its journal was whole, finished by this opening.
            RemoveCursor(n);
            continue;
        }
        if (kept.over != holds) {
            std::fprintf(stderr,
                         "Torvo: the %s logger's position kept on this PC is dropped: the instrument moved "
                         "its own since\n",
                         LoggerName(logger));
            RemoveCursor(n);
            continue;
        }
        if (const std::optional<size_t> older = m_currentCursor[slot]) {
            // Two of this instrument's: the newer one was kept after the older one, which it replaces.
            RemoveCursor(*older);
            --n;
        }
        start = {m_cursors[n].cursor, m_cursors[n].over, true,
                 m_cursors[n].mark ? m_cursors[n].mark : LoggerMark{cell, *print}};
        m_currentCursor[slot] = n;
        ++n;
    }
    return start;
}

bool KeptForInstrument::KeepCursor(MeasuringFamily logger, const LoggerPosition& over,
                                   const LoggerPosition& cursor, const LoggerMark& mark)
{
    const size_t slot = LoggerSlot(logger);
    const Identity instrument = Current();
    std::optional<size_t>& current = m_currentCursor[slot];
    if (current && !(m_cursors[*current].instrument == instrument))
        current.reset();
    // One kept for this instrument with the same mark (a file of the same name) is replaced too.
    if (!current)
        for (size_t n = 0; n < m_cursors.size(); ++n)
            if (m_cursors[n].logger == slot && m_cursors[n].instrument == instrument &&
                m_cursors[n].mark == mark && m_cursors[n].itsOwn != false)
                current = n;
    if (!current) {
        m_cursors.push_back({slot, instrument, {}, {}, std::nullopt, {}, 0, std::nullopt});
        current = m_cursors.size() - 1;
    }
    KeptCursor& kept = m_cursors[*current];
    kept.over = over;
    kept.cursor = cursor;
    kept.mark = mark;
    kept.keptAt = int64_t(std::time(nullptr));
    // Kept from the instrument open now: its own, until an instrument is lost.
    kept.itsOwn = true;
    return SaveCursor(kept);
}

bool KeptForInstrument::CursorIsOwn(KeptCursor& kept, MeasuringFamily logger)
{
    if (kept.itsOwn)
        return *kept.itsOwn;
    if (!m_ask || !m_operatorAtHand)
        return false;
    KeptSetupNote note{logger,      kept.instrument.model, kept.instrument.firmware,
                       kept.keptAt, !kept.file.empty(),    KeptKind::LoggerCursor};
    kept.itsOwn = m_ask(note);
    std::fprintf(stderr, "Torvo: the %s logger's position kept for an instrument of this kind %s\n",
                 LoggerName(logger),
                 *kept.itsOwn ? "goes to the instrument connected, as the operator says"
                              : "stays kept on this PC for its own instrument, as the operator says");
    return *kept.itsOwn;
}

void KeptForInstrument::DropCursor(MeasuringFamily logger)
{
    if (const std::optional<size_t> current = m_currentCursor[LoggerSlot(logger)])
        RemoveCursor(*current);
}
