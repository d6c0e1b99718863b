#include "link/MultiFileChange.h"

#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/DataLoggerTransfer.h"
#include "link/InitIniFile.h"
#include "link/InstrumentFileService.h"
#include "link/InstrumentTransport.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{
// "TCHG", version, kind, unit flag (16-bit), thickness and corrosion layout, then
//   version 1: a 16-bit sum of the bytes before;
//   version 2: what the files held (each unit file and Init.ini: size, CRC-32, size 0 absent; Init.ini
//   as the change writes it; each logger: index size, data size, CRC-32 of the data file's last
//   record), and a CRC-32 of everything before. Numbers little-endian.
// The plan goes through the protected write, so the check only tells a plan from a file of that
// name that is none.
constexpr uint8_t kMagic[4] = {'T', 'C', 'H', 'G'};
constexpr uint8_t kVersion = 2;
constexpr uint8_t kVersionWithoutPrints = 1;
constexpr size_t kHeadSize = 10;
constexpr size_t kPlanV1Size = 12;
constexpr size_t kPrintSize = 8;
constexpr size_t kLoggerPrintSize = 12;
constexpr size_t kPlanSize = kHeadSize + 8 * kPrintSize + 2 * kLoggerPrintSize + 4;

uint16_t Sum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    return uint16_t(sum);
}

void AppendPrint(std::vector<uint8_t>& out, const MultiFileChange::Plan::Print& p)
{
    le::AppendU32(out, p.size);
    le::AppendU32(out, p.crc);
}

MultiFileChange::Plan::Print ReadPrint(const uint8_t*& at)
{
    const MultiFileChange::Plan::Print p{le::ReadU32(at), le::ReadU32(at + 4)};
    at += kPrintSize;
    return p;
}

constexpr MeasuringFamily kLoggers[2] = {MeasuringFamily::Thickness, MeasuringFamily::Corrosion};

// Init.ini as the change leaves it.
InitIniFile Wanted(const InitIniFile& ini, const MultiFileChange::Plan& plan)
{
    InitIniFile wanted = ini;
    if (plan.kind == MultiFileChange::Plan::Kind::Unit)
        wanted.ApplyUnitChange(plan.units);
    for (size_t i = 0; i < 2; ++i)
        if (plan.layouts[i] != 0)
            wanted.SetLayout(kLoggers[i], plan.layouts[i]);
    return wanted;
}
} // namespace

const char* const MultiFileChange::kUnitFiles[6] = {"KMSEL10.ini", "KMSEL20.ini", "KMSEL30.ini",
                                                    "save.tmp",    "save1.tmp",   "save2.tmp"};

MultiFileChange::Plan MultiFileChange::Plan::UnitChange(UnitSystem units, bool withLoggers)
{
    Plan plan;
    plan.kind = Kind::Unit;
    plan.units = units;
    if (withLoggers)
        plan.layouts = {1, 1};
    return plan;
}

MultiFileChange::Plan MultiFileChange::Plan::LoggerLayouts(uint8_t thickness, uint8_t corrosion)
{
    Plan plan;
    plan.kind = Kind::LoggerLayouts;
    plan.layouts = {thickness, corrosion};
    return plan;
}

std::vector<uint8_t> MultiFileChange::Encode(const Plan& plan)
{
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(plan.held ? kVersion : kVersionWithoutPrints);
    out.push_back(uint8_t(plan.kind));
    le::AppendU16(out, uint16_t(UnitSystemFlag(plan.units)));
    out.push_back(plan.layouts[0]);
    out.push_back(plan.layouts[1]);
    if (!plan.held) {
        le::AppendU16(out, Sum(out.data(), out.size()));
        return out;
    }
    for (const Plan::Print& p : plan.held->unitFiles)
        AppendPrint(out, p);
    AppendPrint(out, plan.held->init);
    AppendPrint(out, plan.held->initAfter);
    for (const Plan::LoggerPrint& l : plan.held->loggers)
        for (const uint32_t v : {l.indexSize, l.dataSize, l.tailCrc})
            le::AppendU32(out, v);
    le::AppendU32(out, Crc32(out.data(), out.size()));
    return out;
}

std::optional<MultiFileChange::Plan> MultiFileChange::Decode(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kHeadSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return std::nullopt;
    const bool v1 = bytes[4] == kVersionWithoutPrints && bytes.size() == kPlanV1Size &&
                    le::ReadU16(bytes.data() + 10) == Sum(bytes.data(), 10);
    const bool v2 = bytes[4] == kVersion && bytes.size() == kPlanSize &&
                    le::ReadU32(bytes.data() + kPlanSize - 4) == Crc32(bytes.data(), kPlanSize - 4);
    if (!v1 && !v2)
        return std::nullopt;
    Plan plan;
    if (bytes[5] != uint8_t(Plan::Kind::Unit) && bytes[5] != uint8_t(Plan::Kind::LoggerLayouts))
        return std::nullopt;
    plan.kind = Plan::Kind(bytes[5]);
    plan.units = UnitSystemFromFlag(le::ReadU16(bytes.data() + 6));
    for (size_t i = 0; i < 2; ++i) {
        plan.layouts[i] = bytes[8 + i];
        if (plan.layouts[i] != 0 && !DataLogger::Geometry(plan.layouts[i]))
            return std::nullopt;
    }
    if (v2) {
        Plan::Held held;
        const uint8_t* at = bytes.data() + kHeadSize;
        for (Plan::Print& p : held.unitFiles)
            p = ReadPrint(at);
        held.init = ReadPrint(at);
        held.initAfter = ReadPrint(at);
        for (Plan::LoggerPrint& l : held.loggers) {
            l = {le::ReadU32(at), le::ReadU32(at + 4), le::ReadU32(at + 8)};
            at += kLoggerPrintSize;
        }
        plan.held = held;
    }
    return plan;
}

bool MultiFileChange::PrintOf(const char* name, Plan::Print& print, std::vector<uint8_t>* bytes)
{
    std::vector<uint8_t> read;
    const int32_t size = m_files.ReadInstrumentFileStrict(name, read);
    if (size < 0)
        return false;
    // Absent and empty read the same on the instrument.
    print = Plan::Print::Of(read);
    if (bytes)
        *bytes = std::move(read);
    return true;
}

bool MultiFileChange::LoggerPrintOf(MeasuringFamily logger, Plan::LoggerPrint& print)
{
    const int32_t index = m_files.GetInstrumentFileSizeStrict(DataLogger::IndexFileName(logger));
    const char* data = DataLogger::DataFileName(logger);
    const int32_t size = m_files.GetInstrumentFileSizeStrict(data);
    if (index < 0 || size < 0)
        return false;
    print = {uint32_t(index), uint32_t(size), 0};
    const int32_t tail = std::min(size, DataLogger::kRecordSize);
    if (tail == 0)
        return true;
    if (m_files.OpenInstrumentFile(data) != size)
        return m_files.CloseInstrumentFile(), false;
    std::vector<uint8_t> bytes;
    const bool read = m_files.ReadInstrumentFileAt(size - tail, tail, bytes) == tail;
    m_files.CloseInstrumentFile();
    if (!read)
        return false;
    print.tailCrc = Crc32(bytes.data(), bytes.size());
    return true;
}

bool MultiFileChange::Fingerprint(const Plan& plan, Plan::Held& held)
{
    held = {};
    if (plan.kind == Plan::Kind::Unit)
        for (size_t i = 0; i < std::size(kUnitFiles); ++i)
            if (!PrintOf(kUnitFiles[i], held.unitFiles[i]))
                return false;
    std::vector<uint8_t> init;
    if (!PrintOf(InitIniFile::kName, held.init, &init))
        return false;
    InitIniFile ini;
    if (init.size() >= InitIniFile::kMinSize && ini.Read(m_files) && ini.Bytes() == init)
        held.initAfter = Plan::Print::Of(Wanted(ini, plan).Bytes());
    for (size_t i = 0; i < 2; ++i)
        if (plan.layouts[i] != 0 && !LoggerPrintOf(kLoggers[i], held.loggers[i]))
            return false;
    return true;
}

std::optional<JournaledFiles::Held>
MultiFileChange::JudgeLogger(MeasuringFamily logger, uint8_t layout,
                             const std::optional<Plan::LoggerPrint>& before, uint8_t alsoCut, bool* asBefore)
{
    // A format deletes the index and makes it again first, then the data file with its header.
    using JournaledFiles::Held;
    const uint32_t full = uint32_t(DataLogger::IndexFileSize(layout));
    const uint32_t fullAlso = alsoCut != 0 ? uint32_t(DataLogger::IndexFileSize(alsoCut)) : 0;
    const int32_t index = m_files.GetInstrumentFileSizeStrict(DataLogger::IndexFileName(logger));
    const int32_t data = m_files.GetInstrumentFileSizeStrict(DataLogger::DataFileName(logger));
    if (index < 0 || data < 0)
        return std::nullopt;
    const auto is = [](int32_t size, uint32_t value) { return uint32_t(size) == value; };
    const bool fresh = data == 0 || data == DataLogger::kDataHeaderSize;
    if (asBefore)
        *asBefore = before && is(index, before->indexSize) && is(data, before->dataSize);
    if (is(index, full) && data == DataLogger::kDataHeaderSize)
        return Held::New;
    if (!before)
        return fresh ? Held::Cut : Held::Other;
    const bool same = is(index, before->indexSize) && is(data, before->dataSize);
    if (fresh && !same &&
        (is(index, full) || is(index, fullAlso) ||
         (!is(index, before->indexSize) && uint32_t(index) < std::max(full, fullAlso))))
        return Held::Cut;
    // The data file as it was, under the index as it was or one being made afresh.
    if (!is(data, before->dataSize) ||
        (!is(index, before->indexSize) && uint32_t(index) > std::max(full, fullAlso)))
        return Held::Other;
    Plan::LoggerPrint now;
    if (!LoggerPrintOf(logger, now))
        return std::nullopt;
    if (now.tailCrc != before->tailCrc)
        return Held::Other;
    return is(index, before->indexSize) ? Held::Old : Held::Cut;
}

// Init.ini first: the change writes it last, so it tells whether the instrument holds the change,
// and the loggers follow it. A logger ends whole in the layout Init.ini names once settled: the
// change's when the change is made, else the one Init.ini kept (its "old" content: a logger the
// change cut has lost its readings either way, and is formatted afresh rather than left cut).
class MultiFileChange::PlanFiles final : public JournaledFiles::IJournalFiles
{
  public:
    PlanFiles(MultiFileChange& owner, const Plan& plan) : m_owner(owner), m_plan(plan) {}

    bool LookAt(JournaledFiles::Look& look) override
    {
        using namespace JournaledFiles;
        look = {};
        m_slots.clear();
        const std::optional<Plan::Held>& held = m_plan.held;
        InstrumentFileService& files = m_owner.m_files;

        Content init;
        std::vector<uint8_t> bytes;
        if (!m_owner.PrintOf(InitIniFile::kName, init, &bytes))
            return false;
        m_ini = {};
        if (bytes.size() >= InitIniFile::kMinSize && !m_ini.Read(files))
            return false;
        bool holds = m_ini.Valid() && (m_plan.kind != Plan::Kind::Unit || m_ini.Units() == m_plan.units);
        for (size_t i = 0; i < 2; ++i)
            if (m_plan.layouts[i] != 0 && m_ini.Layout(kLoggers[i]) != m_plan.layouts[i])
                holds = false;
        // Init.ini goes through the protected write, whose journal the opening settled before: the
        // PC never leaves it empty or cut, so such an Init.ini is the instrument's.
        Entry initEntry;
        initEntry.name = InitIniFile::kName;
        Held initHeld = Held::Other;
        if (held) {
            initEntry.before = held->init;
            initEntry.after = held->initAfter.size != 0 ? held->initAfter : held->init;
            initHeld = Judge(initEntry, init);
            if (initHeld == Held::Cut)
                initHeld = Held::Other;
        } else if (m_ini.Valid()) {
            initHeld = holds ? Held::New : Held::Old;
        }

        // The set-ups: removed by the change, content named by the plan (or not known).
        std::vector<File> unitFiles;
        std::vector<HeldNow> unitNow;
        bool unsure = false;
        if (m_plan.kind == Plan::Kind::Unit) {
            for (size_t i = 0; i < std::size(kUnitFiles); ++i) {
                File f;
                f.entry.name = kUnitFiles[i];
                if (held)
                    f.entry.before = held->unitFiles[i];
                f.newAtHand = true;
                f.oldAtHand = f.entry.before.size == 0;
                f.oldUnknown = !held;
                HeldNow now;
                if (!m_owner.PrintOf(kUnitFiles[i], now.content))
                    return false;
                unsure = unsure || (!held && now.content.size != 0);
                unitFiles.push_back(f);
                unitNow.push_back(now);
            }
        }

        // The loggers, first as the change's format would leave them, to see whether one holds
        // what the instrument stored since.
        const auto initLayout = [this](size_t i) {
            const uint8_t now = m_ini.Valid() ? m_ini.Layout(kLoggers[i]) : 0;
            return DataLogger::Geometry(now) ? now : uint8_t(0);
        };
        bool loggerOther = false;
        for (size_t i = 0; i < 2; ++i) {
            if (m_plan.layouts[i] == 0)
                continue;
            const std::optional<Plan::LoggerPrint> before =
                held ? std::optional<Plan::LoggerPrint>(held->loggers[i]) : std::nullopt;
            const std::optional<Held> h =
                m_owner.JudgeLogger(kLoggers[i], m_plan.layouts[i], before, initLayout(i));
            if (!h)
                return false;
            loggerOther = loggerOther || *h == Held::Other;
        }
        // The change is made when Init.ini holds it, or when Init.ini as it was can still be given
        // it: no logger holds the instrument's readings, no set-up may be the instrument's.
        const bool initNewAtHand = !loggerOther && !unsure;
        m_changed = holds || (initHeld == Held::Old && initNewAtHand);

        m_slots.push_back({Slot::Init, 0});
        File initFile;
        initFile.entry = initEntry;
        initFile.newAtHand = initNewAtHand;
        look.files.push_back(initFile);
        look.now.push_back({init, initHeld});
        for (size_t i = 0; i < unitFiles.size(); ++i) {
            m_slots.push_back({Slot::UnitFile, i});
            look.files.push_back(unitFiles[i]);
            look.now.push_back(unitNow[i]);
        }
        for (size_t i = 0; i < 2; ++i) {
            if (m_plan.layouts[i] == 0)
                continue;
            m_target[i] = m_changed || initLayout(i) == 0 ? m_plan.layouts[i] : initLayout(i);
            const uint8_t other = m_target[i] != m_plan.layouts[i] ? m_plan.layouts[i] : initLayout(i);
            const std::optional<Plan::LoggerPrint> before =
                held ? std::optional<Plan::LoggerPrint>(held->loggers[i]) : std::nullopt;
            bool asBefore = false;
            std::optional<Held> h = m_owner.JudgeLogger(kLoggers[i], m_target[i], before,
                                                        other != m_target[i] ? other : 0, &asBefore);
            if (!h)
                return false;
            // Whole and empty in the layout Init.ini kept, as it was: the change never touched it.
            if (!m_changed && *h == Held::New && asBefore)
                h = Held::Old;
            File f;
            f.entry.name = DataLogger::IndexFileName(kLoggers[i]);
            f.newAtHand = m_changed;
            f.oldAtHand = !m_changed;
            m_slots.push_back({Slot::Logger, i});
            look.files.push_back(f);
            look.now.push_back({{}, *h});
        }
        return true;
    }

    bool Forward(size_t i, const JournaledFiles::HeldNow&) override
    {
        InstrumentFileService& files = m_owner.m_files;
        switch (m_slots[i].role) {
        case Slot::Init: {
            const InitIniFile wanted = Wanted(m_ini, m_plan);
            return m_ini.Valid() && (wanted.Bytes() == m_ini.Bytes() || wanted.Write(files) == 1);
        }
        case Slot::UnitFile:
            return Remove(kUnitFiles[m_slots[i].n]);
        case Slot::Logger:
            return Format(m_slots[i].n);
        }
        return false;
    }

    bool Back(size_t i, const JournaledFiles::HeldNow&) override
    {
        // A logger's old state is whole and empty in the layout Init.ini kept; a set-up's, where it
        // held nothing, is none. Init.ini's old content is not at hand.
        switch (m_slots[i].role) {
        case Slot::Init:
            return false;
        case Slot::UnitFile:
            return Remove(kUnitFiles[m_slots[i].n]);
        case Slot::Logger:
            return Format(m_slots[i].n);
        }
        return false;
    }

    bool Changed() const { return m_changed; }
    // The logger of slot `i`, when it is one.
    std::optional<size_t> LoggerOf(size_t i) const
    {
        return m_slots[i].role == Slot::Logger ? std::optional<size_t>(m_slots[i].n) : std::nullopt;
    }

  private:
    bool Remove(const char* name)
    {
        InstrumentFileService& files = m_owner.m_files;
        return files.DeleteInstrumentFile(name) == 1 || files.GetInstrumentFileSizeStrict(name) == 0;
    }
    bool Format(size_t logger)
    {
        return m_owner.m_loggers.FormatDataLogger(kLoggers[logger], m_target[logger], {}) == 1;
    }

    struct Slot {
        enum Role { Init, UnitFile, Logger } role;
        size_t n;
    };
    MultiFileChange& m_owner;
    const Plan& m_plan;
    std::vector<Slot> m_slots;
    InitIniFile m_ini;
    bool m_changed = false;
    std::array<uint8_t, 2> m_target{};
};

void MultiFileChange::Tell(const Settlement& settled) const
{
    if (m_told)
        m_told(settled);
}

bool MultiFileChange::ReadPlan(std::optional<Plan>& plan, bool* other)
{
    plan.reset();
    std::vector<uint8_t> bytes;
    const int32_t size = m_files.ReadInstrumentFileStrict(kPlanFile, bytes);
    if (size < 0)
        return false;
    if (size > 0)
        plan = Decode(bytes);
    if (other)
        *other = size > 0 && !plan;
    return true;
}

MultiFileChange::Outcome MultiFileChange::Begin(const Plan& plan)
{
    m_plan.reset();
    m_formatted = {};
    // What the files hold now goes into the plan, so that the next connection can tell the
    // change's own cuts from what the instrument wrote since.
    Plan named = plan;
    named.held = Plan::Held{};
    m_unconfirmed.reset();
    if (!Fingerprint(plan, *named.held))
        return Outcome::NotStarted;
    const std::vector<uint8_t> bytes = Encode(named);
    if (m_files.ReplaceInstrumentFile(kPlanFile, bytes.data(), int32_t(bytes.size())) == 1) {
        m_plan = named;
        return Outcome::Done;
    }
    // The write may have been cut after its journal was whole, and then the plan is on the
    // instrument, or will be once the journal is finished: look, while the instrument answers.
    // A look that settles the plan's own write tells nothing of it: this call's outcome does.
    std::optional<Plan> held;
    m_files.HoldNotices();
    const bool read = ReadPlan(held);
    m_files.TakeHeldNotices(kPlanFile);
    m_files.ReleaseNotices();
    if (!read) {
        m_unconfirmed = plan.kind;
        return Outcome::Unknown;
    }
    if (held == named) {
        m_plan = named;
        return Outcome::Done;
    }
    return Outcome::NotStarted;
}

void MultiFileChange::Formatted(MeasuringFamily logger)
{
    m_formatted[LoggerSlot(logger)] = true;
}

MultiFileChange::Outcome MultiFileChange::Finish()
{
    if (!m_plan)
        return Outcome::Done;
    // One failure may be one reply lost on the way: once the link has checked itself, once more.
    if (Apply() || (m_transport.CheckInstrument() && Apply())) {
        m_plan.reset();
        m_files.HoldFiles(false);
        return Outcome::Done;
    }
    // Decided but not complete: nothing may use the files half changed until the plan is carried
    // out at the next connection.
    m_files.HoldFiles(true);
    return Outcome::Pending;
}

MultiFileChange::Outcome MultiFileChange::Run(const Plan& plan)
{
    const Outcome begun = Begin(plan);
    return begun == Outcome::Done ? Finish() : begun;
}

MultiFileChange::Outcome MultiFileChange::Resume()
{
    m_plan.reset();
    m_unsettled = false;
    m_formatted = {};
    m_files.HoldFiles(false);
    // A write of the plan itself that the opening's look undid: the change was never decided.
    for (const InstrumentFileService::SettledWrite& w : m_files.TakeHeldNotices(kPlanFile))
        m_planUndone = m_planUndone || !w.stored;
    std::optional<Plan> held;
    bool other = false;
    if (!ReadPlan(held, &other)) {
        // Whether a change waits is not known: the files stay off until it is.
        m_unsettled = true;
        m_files.HoldFiles(true);
        return Outcome::Pending;
    }
    const std::optional<Plan::Kind> unconfirmed = std::exchange(m_unconfirmed, std::nullopt);
    if (!held) {
        // No plan, or a file under its name that is none: nothing to carry out. A change whose plan
        // was cut short, as told then ("settled at the next connection"), is told not made.
        if (other)
            m_files.DeleteInstrumentFile(kPlanFile);
        if (std::exchange(m_planUndone, false) || unconfirmed) {
            Settlement told;
            told.kind = unconfirmed.value_or(Plan::Kind::Unit);
            told.kindKnown = unconfirmed.has_value();
            told.changed = false;
            told.decided = false;
            Tell(told);
        }
        return Outcome::Done;
    }
    m_planUndone = false;
    // The change's line tells what Init.ini holds: a look at its write, one step of the change,
    // tells nothing of its own.
    m_files.TakeHeldNotices(InitIniFile::kName);
    // Settled as every journal is: what the instrument wrote since stays, the rest goes forward
    // (the change is made) or, where the change can no longer be made whole, each logger it cut
    // is formatted afresh in the layout Init.ini kept. The plan goes last, and the operator is told.
    PlanFiles files(*this, *held);
    const std::optional<JournaledFiles::Settlement> settled = JournaledFiles::SettleFiles(files);
    if (!settled || (m_files.DeleteInstrumentFile(kPlanFile) != 1 &&
                     m_files.GetInstrumentFileSizeStrict(kPlanFile) != 0)) {
        m_unsettled = true;
        m_files.HoldFiles(true);
        return Outcome::Pending;
    }
    Settlement told{held->kind, files.Changed(), {}};
    for (size_t i = 0; i < settled->files.size(); ++i)
        if (const std::optional<size_t> logger = files.LoggerOf(i))
            // A logger new in the change's layout was formatted by the change; one whole in the
            // layout Init.ini kept is told only when formatted now: it may be the one it was.
            told.emptied[*logger] = settled->files[i].act != JournaledFiles::Act::Stay ||
                                    (files.Changed() && settled->files[i].held == JournaledFiles::Held::New);
    Tell(told);
    return Outcome::Done;
}

bool MultiFileChange::Apply()
{
    // The plan's own steps may touch the files it keeps off from everything else.
    m_files.HoldFiles(false);
    // A look at Init.ini's write cut by the first try is one step of the change: the change's own
    // outcome tells it.
    m_files.HoldNotices();
    const bool done = ApplyOnce();
    m_files.TakeHeldNotices(InitIniFile::kName);
    m_files.ReleaseNotices();
    m_files.HoldFiles(!done);
    return done;
}

bool MultiFileChange::ApplyOnce()
{
    const Plan& plan = *m_plan;
    if (plan.kind == Plan::Kind::Unit) {
        for (const char* name : kUnitFiles) {
            const int32_t size = m_files.GetInstrumentFileSizeStrict(name);
            if (size < 0 || (size > 0 && m_files.DeleteInstrumentFile(name) != 1))
                return false;
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        if (plan.layouts[i] == 0 || m_formatted[i])
            continue;
        if (m_loggers.FormatDataLogger(kLoggers[i], plan.layouts[i], {}) != 1)
            return false;
        m_formatted[i] = true;
    }
    InitIniFile ini;
    if (!ini.Read(m_files))
        return false;
    const InitIniFile wanted = Wanted(ini, plan);
    if (wanted.Bytes() != ini.Bytes() && wanted.Write(m_files) != 1)
        return false;
    // The plan goes last; a delete whose reply was lost is seen by the look after it.
    if (m_files.DeleteInstrumentFile(kPlanFile) == 1)
        return true;
    return m_files.GetInstrumentFileSizeStrict(kPlanFile) == 0;
}
