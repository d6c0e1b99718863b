#include "torvo/FamilySetups.h"

#include "link/SetupRecordLayout.h"
#include "platform/LittleEndian.h"

#include <cstdio>
#include <utility>

CFamilySetups::CFamilySetups(IPageHost& host, IInstrumentAccess& link, IFileService* files,
                             IModelStore& model)
    : m_host(host), m_instrument(link), m_files(files), m_model(model), m_kept(link, files)
{
    // A write an earlier connection left undone for the instrument's sake is told as the opening finds it.
    if (m_files)
        m_files->OnKeptWrite(
            [this](const KeptWrite& w) { m_host.TellWriteLeftUndone(w.target, w.kept, w.removed); });
    m_kept.SetAsk([this](const KeptSetupNote& kept) { return m_host.AskUseKept(kept); });
    m_kept.SetAskOlder([this](const KeptSetupNote& kept) { return m_host.AskKeptSetupIsOlder(kept); });
}

CFamilySetups::~CFamilySetups()
{
    if (m_files)
        m_files->OnKeptWrite({});
}

void CFamilySetups::Load(MeasuringFamily family)
{
    const char* file = FamilySetupFile(family);
    UnitSystem units = ReadUnits();
    const bool extended = m_instrument.IsExtendedModel();
    const std::optional<std::vector<uint8_t>> read = ReadFamilyFile(m_files, family);
    m_familyUnread = !read;
    m_setupUnreadNotice = !read;
    std::vector<uint8_t> stored = read.value_or(std::vector<uint8_t>{});
    bool haveData = !stored.empty();
    m_entry = KeptForInstrument::Setup{family, m_kept.Current(), stored, {}};
    m_entryHoldsKept = false;
    // A set-up kept when this instrument was lost, or when it did not take the set-up, comes back
    // in place of the file, which it left as it was.
    if (std::optional<std::vector<uint8_t>> kept = read ? m_kept.Offer(family, stored) : std::nullopt) {
        // It goes to the instrument now; the kept copy goes only once the instrument holds it.
        stored = std::move(*kept);
        haveData = true;
        if (ReplaceFile(file, stored)) {
            m_kept.Delivered(family);
            m_entry->stored = stored;
        } else {
            // Still not taken: it stays kept until the page's set-up is stored.
            m_entryHoldsKept = true;
        }
    }
    // The family file's own units byte wins over the instrument's unit setting.
    if (haveData && stored.size() > 2 &&
        UnitSystemFromFlag(stored[SetupRecord::kUnitsOffset]) == UnitSystem::Imperial)
        units = UnitSystem::Imperial;
    m_model.CreateModel(units, family, extended);
    if (m_model.LoadingFlag())
        m_model.InitDefaults();
    m_model.SetLoadingFlag(false);
    if (haveData) {
        m_setupDamaged = !m_model.ApplyStoredSetup(stored);
    } else {
        m_model.PushAllToDevice();
        // Listed but empty: a write of the family file was cut off, not a family never used. A file
        // the instrument did not hand over has its own notice.
        std::vector<std::string> names;
        m_setupDamaged = read && m_files && m_files->ListInstrumentFiles(names, file) > 0 && !names.empty();
    }
}

void CFamilySetups::Save(MeasuringFamily family)
{
    // Without a model, or a model that builds no record, nothing is written: a family file is
    // never replaced by an empty one.
    if (!m_model.HasModel())
        return;
    std::vector<uint8_t> record = m_model.BuildSetupRecord();
    if (record.empty() || m_familyUnread) {
        m_model.DeleteModel();
        return;
    }
    const bool ownEntry = m_entry && m_entry->family == family;
    // Decided: the journal holds the set-up whole and finishes it when the instrument answers again;
    // there is nothing to keep, only that to tell.
    const bool stored = ReplaceFile(FamilySetupFile(family), record);
    const bool decided = !stored && m_files && m_files->LastWriteFailure() == WriteFailure::Decided;
    if (decided)
        m_unstoredNotice = WriteFailure::Decided;
    if (stored || decided) {
        if (ownEntry && m_entryHoldsKept)
            m_kept.Delivered(family);
        else if (ownEntry)
            m_kept.NewerStored(family, m_entry->instrument, m_entry->stored, record);
    } else if (ownEntry) {
        // Not even the link's second try arrived. The change is not dropped: it waits as the set-up
        // of a lost instrument does, comes back when the screen opens again and goes to the
        // instrument at the end, or stays on the PC. Only where another kept set-up holds its
        // place for good is it told as not kept.
        if (m_kept.Keep({family, m_entry->instrument, m_entry->stored, std::move(record)})) {
            // It comes from the instrument open now: this run does not ask whose it is.
            m_kept.KeptFromInstrumentOpen(family);
            m_unstoredNotice = LastFailure();
            m_unstoredOnPc = m_kept.OnPc(family);
        } else
            m_notKeptNotice = m_kept.LastNotKept();
    }
    m_entryHoldsKept = false;
    m_model.DeleteModel();
}

void CFamilySetups::Stored(MeasuringFamily family)
{
    if (m_entryHoldsKept && m_entry && m_entry->family == family)
        m_kept.Delivered(family);
    m_entryHoldsKept = false;
}

std::optional<bool> CFamilySetups::KeepForLostInstrument(std::optional<MeasuringFamily> family)
{
    // The screen's set-up cannot go to the instrument that was lost; it waits for that instrument,
    // which is known again by its identity and by the family file it held when the screen began.
    std::optional<bool> kept;
    if (family && m_model.HasModel() && m_entry && m_entry->family == *family && !m_familyUnread) {
        if (std::vector<uint8_t> record = m_model.BuildSetupRecord(); !record.empty())
            kept = m_kept.Keep({*family, m_entry->instrument, m_entry->stored, std::move(record)});
    }
    m_notKeptNotice = kept == false ? m_kept.LastNotKept() : std::nullopt;
    // Whatever comes back in its place may be another instrument of its kind.
    m_kept.ForgetAnswers();
    // Kept for this run only (no folder on the PC) is not what the operator reads as kept.
    if (kept == true && !m_kept.OnPc(*family))
        return false;
    return kept;
}

UnitSystem CFamilySetups::ReadUnits()
{
    std::vector<uint8_t> data;
    if (!m_files || m_files->ReadInstrumentFileStrict("Init.ini", data) < 0 || data.size() < 2)
        return UnitSystem::Metric;
    return UnitSystemFromFlag(le::ReadI16(data.data()));
}

void CFamilySetups::TellNotices()
{
    if (std::exchange(m_setupDamaged, false))
        m_host.TellStoredSetupDamaged();
    if (std::exchange(m_setupUnreadNotice, false))
        m_host.TellStoredSetupUnread();
    if (m_unstoredNotice)
        m_host.TellSetupNotStored(*std::exchange(m_unstoredNotice, std::nullopt), m_unstoredOnPc);
    if (const std::optional<NotKeptBlock> block = std::exchange(m_notKeptNotice, std::nullopt))
        m_host.TellSetupNotKept(*block);
    m_kept.SettleOlder();
    if (const std::optional<KeptSetAside> why = m_kept.TakeSetAsideNotice())
        m_host.TellKeptSetupSetAside(*why, m_kept.SetAsideFolder(), false);
}

void CFamilySetups::AtEnd(bool operatorPresent)
{
    FinishDecidedWrites();
    // Without the operator nobody says which instrument this is: what waits stays kept.
    if (!operatorPresent)
        m_kept.SetAsk({});
    const bool onPc = m_kept.StoreAtEnd();
    if (!m_kept.Dropped().empty() && operatorPresent)
        m_host.TellKeptSetupsDropped(m_kept.Dropped());
    if (const std::optional<KeptSetAside> why = m_kept.TakeSetAsideNotice(); why && operatorPresent)
        m_host.TellKeptSetupSetAside(*why, m_kept.SetAsideFolder(), true);
    if (onPc && operatorPresent)
        m_host.TellSetupKeptOnPc(m_kept.Folder(), m_kept.KeptSetups());
}

void CFamilySetups::FinishDecidedWrites()
{
    // A write whose journal is whole is finished before the program ends, so that the instrument
    // used on its own never finds that file cut: the opening finishes it. A lost instrument is
    // looked for again for it, as for a kept set-up.
    if (!m_files || !m_files->DecidedWriteWaits())
        return;
    m_instrument.LookAgain();
    if (m_instrument.EnumerateDevices() >= 1 && m_instrument.OpenDevice(0) == 1)
        m_instrument.CloseDevice();
    // Said as the next look will settle it: a decided write is completed, a reading whose copy
    // went unanswered is stored only if it arrived whole.
    if (m_files->DecidedWriteWaits() && m_files->WaitingWriteIsCompleted())
        std::fprintf(stderr, "Torvo: a change the instrument has not confirmed yet is completed when it is "
                             "connected again\n");
    if (m_files->DecidedWriteWaits() && m_files->WaitingWriteMayComeToNothing())
        std::fprintf(stderr,
                     "Torvo: a reading the instrument has not confirmed yet is stored in its cell when "
                     "the instrument is connected again if it arrived whole, and is not stored "
                     "otherwise\n");
}

bool CFamilySetups::ReplaceFile(const std::string& file, const std::vector<uint8_t>& data)
{
    return m_files && m_files->ReplaceInstrumentFile(file, data.data(), int32_t(data.size())) == 1;
}

WriteFailure CFamilySetups::LastFailure() const
{
    // A write that failed without saying why is taken as one the instrument did not answer.
    const WriteFailure why = m_files ? m_files->LastWriteFailure() : WriteFailure::NoAnswer;
    return why == WriteFailure::None ? WriteFailure::NoAnswer : why;
}
