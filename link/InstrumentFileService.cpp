#include "link/InstrumentFileService.h"

#include "link/CRecordCatalog.h"
#include "link/DataLoggerLayout.h"
#include "link/InstrumentNameCodec.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace
{
constexpr ReplyResult kFull = ReplyResult::Full;
} // namespace

InstrumentFileService::InstrumentFileService(InstrumentTransport& transport, RegisterWriter& registers,
                                             const InstrumentModel& model, InstrumentFileOptions options)
    : m_transport(transport), m_model(model), m_options(options),
      m_requests(transport, registers, options.closeEmptyFile),
      m_journal(m_requests, options.finishInterruptedWrites ? JournaledWrite::Mode::Finish
                                                            : JournaledWrite::Mode::LookOnly),
      m_loggerFiles(m_requests, m_journal, options.finishInterruptedWrites)
{
    // A record finished after an interruption may have missed its list entry or its number; any
    // finish may have rewritten a list this connection knew.
    m_journal.OnFinished([this](const std::string& target) {
        if (m_catalog)
            m_catalog->Forget();
        RegisterRecord(target, true);
        Notify({target, true, {}});
    });
    m_journal.OnRolledBack([this](const std::string& target) { Notify({target, false, {}}); });
    // A reading the instrument's own data was kept over is no write that settled: only those who
    // tell it hear of it.
    m_loggerFiles.OnSettled([this](const LoggerFileEditor::Settlement& s) {
        using Kind = LoggerFileEditor::Settlement::Kind;
        if (s.kind != Kind::Kept)
            Notify({DataLogger::IndexFileName(s.append.logger), s.kind == Kind::Stored, s.append});
        if (m_loggerSettled)
            m_loggerSettled(s);
    });
    m_journal.OnKept([this](const KeptWrite& kept) {
        if (m_catalog)
            m_catalog->Forget();
        m_keptWrites.push_back(kept);
        if (m_keptTold && m_holdNotices == 0)
            for (const KeptWrite& w : TakeKeptWrites())
                m_keptTold(w);
    });
}

InstrumentFileService::~InstrumentFileService() = default;

void InstrumentFileService::Notify(const SettledWrite& settled)
{
    if (m_holdNotices > 0)
        m_heldNotices.push_back(settled);
    else if (m_settled)
        m_settled(settled);
}

void InstrumentFileService::HoldNotices()
{
    ++m_holdNotices;
}

std::vector<InstrumentFileService::SettledWrite> InstrumentFileService::TakeHeldNotices(std::string_view name)
{
    const auto names = [name](const std::string& file) {
        return InstrumentNameCodec::EqualsNoCaseAscii(file, name);
    };
    std::vector<SettledWrite> taken;
    for (const SettledWrite& s : m_heldNotices)
        if (names(s.file))
            taken.push_back(s);
    std::erase_if(m_heldNotices, [&](const SettledWrite& s) { return names(s.file); });
    // A write left to what the instrument wrote since counts as not stored.
    for (const KeptWrite& k : m_keptWrites)
        if (names(k.target))
            taken.push_back({k.target, false, {}});
    std::erase_if(m_keptWrites, [&](const KeptWrite& k) { return names(k.target); });
    return taken;
}

void InstrumentFileService::ReleaseNotices()
{
    if (m_holdNotices > 0 && --m_holdNotices > 0)
        return;
    for (const SettledWrite& s : std::exchange(m_heldNotices, {}))
        if (m_settled)
            m_settled(s);
    if (m_keptTold)
        for (const KeptWrite& w : TakeKeptWrites())
            m_keptTold(w);
}

void InstrumentFileService::OnKeptWrite(std::function<void(const KeptWrite&)> told)
{
    m_keptTold = std::move(told);
    if (m_keptTold)
        for (const KeptWrite& w : TakeKeptWrites())
            m_keptTold(w);
}

int InstrumentFileService::ListInstrumentFiles(std::vector<std::string>& names, std::string_view pattern)
{
    names.clear();
    if (!m_transport.IsOpen() || !Settled({}))
        return -1;
    const std::string p = pattern.empty() ? std::string("*.*") : InstrumentNameCodec::FirstChars(pattern, 12);
    bool ok = m_requests.Send(FileSubCommand::StartListing, p, InstrumentPacket::kListStartReply) == kFull;
    std::string list;
    if (ok) {
        const uint32_t total = le::ReadU16(m_transport.Reply() + 2);
        list.reserve(total);
        while (list.size() < total) {
            const auto m =
                static_cast<uint32_t>(std::min<size_t>(InstrumentPacket::kChunk, total - list.size()));
            if (m_transport.Exchange({static_cast<uint8_t>(InstrumentCommand::FileSystem), 0,
                                      static_cast<uint8_t>(FileSubCommand::NextListPiece)},
                                     m + 2) != kFull) {
                ok = false;
                break;
            }
            list.append(reinterpret_cast<const char*>(m_transport.Reply() + 2), m);
        }
    }
    m_requests.CloseFile();
    if (!ok)
        return -1;
    // Names end with a line feed; empty pieces are not names, and a zero byte ends a name.
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string_view piece(list.data() + start, end - start);
        piece = piece.substr(0, piece.find('\0'));
        if (!piece.empty())
            names.push_back(InstrumentNameCodec::Decode(piece));
        start = end + 1;
    }
    return 1;
}

int InstrumentFileService::FileExists(std::string_view name)
{
    if (!m_transport.IsOpen() || !Settled(name))
        return 0;
    if (m_options.existenceByWholeRead) {
        // A file whose contents cannot be read then counts as absent.
        std::vector<uint8_t> whole;
        return m_requests.ReadWhole(name, whole, false) > 0 ? 1 : 0;
    }
    return m_requests.StoredSize(name) > 0 ? 1 : 0;
}

int32_t InstrumentFileService::ReadInstrumentFile(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    return Settled(name) ? m_requests.ReadWhole(name, out, false) : 0;
}

int32_t InstrumentFileService::ReadInstrumentFileStrict(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    return Settled(name) ? m_requests.ReadWhole(name, out, true) : -1;
}

int InstrumentFileService::ReplaceInstrumentFile(std::string_view name, const uint8_t* data, int32_t size)
{
    m_lastFailure = WriteFailure::NoAnswer;
    if (!m_transport.IsOpen() || m_held || size < 0 || (size > 0 && !data) || !FileRequests::NameFits(name))
        return 0;
    // The same content again changes nothing: no exchange, and no flash write on the instrument.
    // A record still goes through, so that its list names it.
    if (!IsRecordName(name) && m_journal.Holds(name, data, size)) {
        m_lastFailure = WriteFailure::None;
        return 1;
    }
    m_requests.QuietPulser();
    return Replace(name, data, size);
}

int InstrumentFileService::Replace(std::string_view name, const uint8_t* data, int32_t size)
{
    using Outcome = JournaledWrite::Outcome;
    // A record is a new file as a rule: it needs no staging copy then.
    const bool record = IsRecordName(name);
    // A new record goes into its list in the same decided step as the record itself, so that no
    // cut leaves a whole record that the list does not name, nor a list that names a cut one.
    const std::string type = record ? InstrumentNameCodec::ToUpperAscii(name.substr(name.size() - 3)) : "";
    std::vector<std::string> listed;
    std::vector<JournaledWrite::Follower> list;
    // A record its list names already: its journal says so, so that a next look that finds it gone
    // tells the instrument's delete of it (its list entry went too) from the PC's own cut. Without
    // lists nothing tells the two apart, and the PC's cut is completed, as the protected write
    // promises: a record the instrument deleted in that state comes back rather than one the
    // operator saved being lost.
    bool named = false;
    if (record && Catalogued()) {
        if (!ListWith(name, type, listed, list)) {
            m_lastFailure = WriteFailure::NoAnswer;
            return 0;
        }
        named = list.empty();
    } else if (m_catalog && name.size() > 9 &&
               InstrumentNameCodec::ToUpperAscii(name.substr(name.size() - 9)) == "_LIST.IND") {
        m_catalog->Forget();
    }
    std::vector<JournaledWrite::Follower>* follower = list.empty() ? nullptr : &list;
    // A record, and a family's set-up that the instrument does not hold yet, need no staging copy.
    const bool mayBeNew = record || IsFamilySetupName(name);
    Outcome outcome = m_journal.Write(name, data, size, mayBeNew, follower, named);
    // One failure may be one reply lost on the way: once the link has checked itself, once more.
    if ((outcome == Outcome::Failed || outcome == Outcome::Refused) && m_transport.CheckInstrument())
        outcome = m_journal.Write(name, data, size, mayBeNew, follower, named);
    // A whole journal has decided the write: it is finished while the instrument answers.
    for (int i = 0; i < kFinishTries && outcome == Outcome::Decided && m_transport.CheckInstrument(); ++i)
        outcome = m_journal.Finish(name);
    const bool carried = follower && list.front().carried;
    if (follower && m_catalog) {
        if (carried && (outcome == Outcome::Written || outcome == Outcome::Decided))
            m_catalog->Known(type, listed);
        else
            m_catalog->Forget();
    }
    if (outcome != Outcome::Written) {
        m_lastFailure = outcome == Outcome::Refused   ? WriteFailure::StorageFull
                        : outcome == Outcome::Decided ? WriteFailure::Decided
                        : outcome == Outcome::Unknown ? WriteFailure::Unsettled
                                                      : WriteFailure::NoAnswer;
        return 0;
    }
    m_lastFailure = WriteFailure::None;
    // The list and the number went along with the record.
    if (carried)
        return 1;
    // A record saved over one that is there goes into its list (if it is not yet) after it is
    // whole; a record the Open list does not show is a failed save (the list's own write tells why).
    if (!RegisterRecord(name, false)) {
        if (m_lastFailure == WriteFailure::None)
            m_lastFailure = WriteFailure::NoAnswer;
        return 0;
    }
    m_lastFailure = WriteFailure::None;
    return 1;
}

bool InstrumentFileService::Catalogued() const
{
    return m_model.firmwareVersion >= kFirmwareCatalog && m_catalog && m_catalog->Enabled();
}

bool InstrumentFileService::ListWith(std::string_view name, const std::string& type,
                                     std::vector<std::string>& listed,
                                     std::vector<JournaledWrite::Follower>& list)
{
    listed.clear();
    int code = m_catalog->KnownNames(type, listed);
    // One unanswered exchange is not worth a failed save: the list is read again once.
    if (code == CRecordCatalog::kNoLink && m_transport.IsOpen() && !m_transport.IsLost()) {
        listed.clear();
        code = m_catalog->KnownNames(type, listed);
    }
    // A list that cannot be read (or holds no whole names) cannot take the record: nothing is written.
    if (code != CRecordCatalog::kOk)
        return false;
    const std::string upper = InstrumentNameCodec::ToUpperAscii(name);
    if (std::find(listed.begin(), listed.end(), upper) == listed.end()) {
        listed.push_back(upper);
        std::vector<uint8_t> bytes = CRecordCatalog::CatalogBytes(listed);
        list.push_back({CRecordCatalog::IndexFileName(type), std::move(bytes)});
        // The next number goes in the same step: a cut never leaves a listed record whose number
        // is proposed again.
        std::vector<uint8_t> number(2);
        le::WriteU16(number.data(), static_cast<uint16_t>(CRecordCatalog::NumberAfter(type, listed)));
        list.push_back({CRecordCatalog::NumberFileName(type), std::move(number)});
    }
    return true;
}

bool InstrumentFileService::FinishDecidedWrite()
{
    if (!DecidedWriteWaits())
        return true;
    if (!m_transport.IsOpen() || m_transport.IsLost())
        return false;
    // Settled finishes the write the journal names, and tells its target (a record is listed then).
    if (!m_journal.DecidedTarget().empty())
        m_journal.Settled({});
    if (m_loggerFiles.AppendWaits())
        m_loggerFiles.SettleAppend();
    return !DecidedWriteWaits();
}

int InstrumentFileService::DeleteInstrumentFile(std::string_view name)
{
    if (!m_transport.IsOpen() || !Settled(name))
        return 0;
    m_requests.QuietPulser();
    if (!FileExists(name))
        return 0;
    return m_requests.Send(FileSubCommand::Delete, name, InstrumentPacket::kShortReply) == kFull ? 1 : 0;
}

int32_t InstrumentFileService::GetInstrumentFileSizeStrict(std::string_view name)
{
    return Settled(name) ? m_requests.StoredSize(name) : -1;
}

int32_t InstrumentFileService::GetInstrumentFileSize(std::string_view name)
{
    if (!Settled(name) ||
        m_requests.Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return 0;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    m_requests.CloseFile();
    return size < 0 ? 0 : size;
}

int32_t InstrumentFileService::OpenInstrumentFile(std::string_view name)
{
    m_fileOpen = false;
    if (!Settled(name) ||
        m_requests.Send(FileSubCommand::OpenRead, name, InstrumentPacket::kOpenReply) != kFull)
        return -1;
    const int32_t size = le::ReadI32(m_transport.Reply() + 2);
    if (size < 0) {
        m_requests.CloseFile();
        return -1;
    }
    m_fileOpen = true;
    m_openFileSize = size;
    return size;
}

int32_t InstrumentFileService::ReadInstrumentFileAt(int32_t offset, int32_t count, std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_fileOpen || offset < 0 || offset >= m_openFileSize || count <= 0)
        return 0;
    count = std::min(count, m_openFileSize - offset);
    if (m_requests.Seek(offset) != kFull)
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(count));
    if (!m_requests.ReadChunks(buffer.data(), count))
        return 0;
    out = std::move(buffer);
    return count;
}

int InstrumentFileService::CloseInstrumentFile()
{
    m_fileOpen = false;
    return static_cast<int>(m_requests.CloseFile(true));
}

void InstrumentFileService::Opened()
{
    m_catalog = std::make_unique<CRecordCatalog>(this, m_model.firmwareVersion);
    m_requests.ForgetSizes();
}

void InstrumentFileService::SettleWrite()
{
    m_journal.Opened();
}

void InstrumentFileService::SettleAppend()
{
    m_loggerFiles.Opened();
}

bool InstrumentFileService::Settled(std::string_view name)
{
    return !m_held && m_journal.Settled(name) && m_loggerFiles.Settled(name);
}

void InstrumentFileService::Forget()
{
    m_fileOpen = false;
    m_requests.ForgetSizes();
    m_held = false;
    m_journal.Forget();
    m_loggerFiles.Forget();
    m_catalog.reset();
}

bool InstrumentFileService::IsFamilySetupName(std::string_view name)
{
    const std::string upper = InstrumentNameCodec::ToUpperAscii(name);
    return upper.size() == 11 && upper.rfind("KMSEL", 0) == 0 && upper.compare(7, 4, ".INI") == 0;
}

bool InstrumentFileService::IsRecordName(std::string_view name)
{
    return name.size() >= 3 && CRecordCatalog::IsKnownType(name.substr(name.size() - 3));
}

bool InstrumentFileService::RegisterRecord(std::string_view name, bool finished)
{
    if (m_model.firmwareVersion < kFirmwareCatalog || !m_catalog || !IsRecordName(name))
        return true;
    m_lastFailure = WriteFailure::None;
    int code = m_catalog->AddToCatalog(name);
    // One unanswered exchange is not worth a failed save: the list is read again once.
    if (code == CRecordCatalog::kNoLink && m_transport.IsOpen() && !m_transport.IsLost()) {
        code = m_catalog->AddToCatalog(name);
        // Listed by the first attempt, which then missed the number.
        if (code == CRecordCatalog::kAlreadyListed)
            code = m_catalog->UpdateNextFileNumber(name.substr(name.size() - 3));
    } else if (code == CRecordCatalog::kAlreadyListed && finished) {
        // Listed along with the record by the write just finished, whose number did not follow.
        const std::string type(name.substr(name.size() - 3));
        std::vector<std::string> names;
        if (m_catalog->KnownNames(type, names) == CRecordCatalog::kOk &&
            m_catalog->NextFileNumber(type) != CRecordCatalog::NumberAfter(type, names))
            m_catalog->WriteNextFileNumber(type, names);
    }
    return code == CRecordCatalog::kOk || code == CRecordCatalog::kAlreadyListed;
}

int InstrumentFileService::ListFilesOfType(std::string_view type, std::vector<std::string>& names)
{
    names.clear();
    if (m_model.firmwareVersion >= kFirmwareCatalog) {
        if (!m_catalog)
            return -1;
        return m_catalog->ReadCatalog(type, names);
    }
    return ListInstrumentFiles(names, "." + std::string(type));
}

int InstrumentFileService::GetNextFileNumber(std::string_view type)
{
    if (!m_catalog)
        return CRecordCatalog::kNoLink;
    return m_catalog->NextFileNumber(type);
}
