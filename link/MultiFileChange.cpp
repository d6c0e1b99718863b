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

int MultiFileChange::UntouchedWithoutPrints(const Plan& plan)
{
    // The earlier version named no file's content: a logger it formats that holds readings may
    // hold the instrument's own, stored since.
    for (size_t i = 0; i < 2; ++i) {
        if (plan.layouts[i] == 0)
            continue;
        const int32_t size = m_files.GetInstrumentFileSizeStrict(DataLogger::DataFileName(kLoggers[i]));
        if (size < 0)
            return -1;
        if (size > DataLogger::kDataHeaderSize)
            return 0;
    }
    return 1;
}

bool MultiFileChange::LookAt(const Plan& plan, Look& look)
{
    // Each file as every journal's files are judged.
    using namespace JournaledFiles;
    const Plan::Held& held = *plan.held;
    if (plan.kind == Plan::Kind::Unit) {
        for (size_t i = 0; i < std::size(kUnitFiles); ++i) {
            Entry e;
            e.name = kUnitFiles[i];
            e.before = held.unitFiles[i];
            Content now;
            if (!PrintOf(kUnitFiles[i], now))
                return false;
            look.unitFiles[i] = Judge(e, now);
        }
    }
    // Init.ini goes through the protected write, whose journal the opening settled before: it
    // is never left empty or cut by the PC, so an empty or cut one is the instrument's.
    Content init;
    std::vector<uint8_t> initBytes;
    if (!PrintOf(InitIniFile::kName, init, &initBytes))
        return false;
    if (initBytes.size() >= InitIniFile::kMinSize && !look.ini.Read(m_files))
        return false;
    Entry initEntry;
    initEntry.name = InitIniFile::kName;
    initEntry.before = held.init;
    initEntry.after = held.initAfter.size != 0 ? held.initAfter : held.init;
    look.init = Judge(initEntry, init);
    if (look.init == Held::Cut)
        look.init = Held::Other;
    for (size_t i = 0; i < 2; ++i) {
        if (plan.layouts[i] == 0)
            continue;
        // A format to Init.ini's layout that an earlier settling began is the PC's own cut too.
        const uint8_t now = look.ini.Valid() ? look.ini.Layout(kLoggers[i]) : 0;
        const uint8_t alsoCut = DataLogger::Geometry(now) && now != plan.layouts[i] ? now : 0;
        const std::optional<Held> logger =
            JudgeLogger(kLoggers[i], plan.layouts[i], held.loggers[i], alsoCut);
        if (!logger)
            return false;
        look.loggers[i] = *logger;
    }
    return true;
}

std::optional<JournaledFiles::Held> MultiFileChange::JudgeLogger(MeasuringFamily logger, uint8_t layout,
                                                                 const Plan::LoggerPrint& before,
                                                                 uint8_t alsoCut)
{
    // A logger's files are too large to read whole at every connection: the sizes tell a format
    // (the index is deleted and made again first, then the data file with its header) from the
    // logger as it was, and the data file's last record tells a reading stored since.
    using JournaledFiles::Held;
    const uint32_t full = uint32_t(DataLogger::IndexFileSize(layout));
    const uint32_t fullAlso = alsoCut != 0 ? uint32_t(DataLogger::IndexFileSize(alsoCut)) : 0;
    const int32_t index = m_files.GetInstrumentFileSizeStrict(DataLogger::IndexFileName(logger));
    const int32_t data = m_files.GetInstrumentFileSizeStrict(DataLogger::DataFileName(logger));
    if (index < 0 || data < 0)
        return std::nullopt;
    const auto is = [](int32_t size, uint32_t value) { return uint32_t(size) == value; };
    const bool fresh = data == 0 || data == DataLogger::kDataHeaderSize;
    const bool asBefore = is(index, before.indexSize) && is(data, before.dataSize);
    if (is(index, full) && data == DataLogger::kDataHeaderSize)
        return Held::New;
    if (fresh && (is(index, full) || (!is(index, before.indexSize) && uint32_t(index) < full)))
        return Held::Cut;
    if (fresh && fullAlso != 0 &&
        ((is(index, fullAlso) && !asBefore) || (!is(index, before.indexSize) && uint32_t(index) < fullAlso)))
        return Held::Cut;
    // The data file as it was, under the index as it was or one being made afresh.
    if (!is(data, before.dataSize) || (!is(index, before.indexSize) && uint32_t(index) > full))
        return Held::Other;
    Plan::LoggerPrint now;
    if (!LoggerPrintOf(logger, now))
        return std::nullopt;
    if (now.tailCrc != before.tailCrc)
        return Held::Other;
    return is(index, before.indexSize) ? Held::Old : Held::Cut;
}

bool MultiFileChange::SettleAround(const Plan& plan, const Look& look, Settlement& settled)
{
    using JournaledFiles::Held;
    const Plan::Held& held = *plan.held;
    settled = {plan.kind, false, {}};
    // Whether the instrument holds the change rests on Init.ini, which the change writes last: an
    // Init.ini of the instrument's own holds it when it has the change's unit and layouts, the
    // change's own when it is whole. Where the change leaves Init.ini as it was, Init.ini gives no
    // evidence: the change was made when none of the other files the PC writes still holds its
    // old content or a cut.
    bool holds = look.ini.Valid() && (plan.kind != Plan::Kind::Unit || look.ini.Units() == plan.units);
    for (size_t i = 0; i < 2; ++i)
        if (plan.layouts[i] != 0 && look.ini.Layout(kLoggers[i]) != plan.layouts[i])
            holds = false;
    bool changed = false;
    if (look.init == Held::Other) {
        changed = holds;
    } else if (held.initAfter.size != 0 && held.initAfter != held.init) {
        changed = look.init == Held::New;
    } else {
        const auto made = [](Held h) { return h != Held::Old && h != Held::Cut; };
        changed = holds && std::all_of(look.unitFiles.begin(), look.unitFiles.end(), made);
        for (size_t i = 0; i < 2; ++i)
            if (plan.layouts[i] != 0 && !made(look.loggers[i]))
                changed = false;
    }
    settled.changed = changed;

    m_files.HoldFiles(false);
    if (changed && plan.kind == Plan::Kind::Unit) {
        // A set-up of the old unit the change had not removed yet goes; one the instrument stored
        // since stays.
        for (size_t i = 0; i < std::size(kUnitFiles); ++i)
            if (look.unitFiles[i] == Held::Old && m_files.DeleteInstrumentFile(kUnitFiles[i]) != 1 &&
                m_files.GetInstrumentFileSizeStrict(kUnitFiles[i]) != 0)
                return false;
    }
    for (size_t i = 0; i < 2; ++i) {
        const uint8_t layout = plan.layouts[i];
        if (layout == 0 || look.loggers[i] == Held::Other)
            continue;
        // The logger ends in the layout Init.ini names: the change's, or the one it kept.
        const uint8_t now = look.ini.Valid() ? look.ini.Layout(kLoggers[i]) : 0;
        const uint8_t target = changed || !DataLogger::Geometry(now) ? layout : now;
        const bool format = look.loggers[i] == Held::Cut ||
                            (look.loggers[i] == Held::New && target != layout) ||
                            (changed && look.loggers[i] == Held::Old);
        if (format && m_loggers.FormatDataLogger(kLoggers[i], target, {}) != 1)
            return false;
        settled.emptied[i] = format || look.loggers[i] == Held::New;
    }
    // The plan goes last; a delete whose reply was lost is seen by the look after it.
    return m_files.DeleteInstrumentFile(kPlanFile) == 1 ||
           m_files.GetInstrumentFileSizeStrict(kPlanFile) == 0;
}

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
    if (!Fingerprint(plan, *named.held))
        return Outcome::NotStarted;
    const std::vector<uint8_t> bytes = Encode(named);
    if (m_files.ReplaceInstrumentFile(kPlanFile, bytes.data(), int32_t(bytes.size())) == 1) {
        m_plan = named;
        return Outcome::Done;
    }
    // The write may have been cut after its journal was whole, and then the plan is on the
    // instrument, or will be once the journal is finished: look, while the instrument answers.
    std::optional<Plan> held;
    if (!ReadPlan(held))
        return Outcome::Unknown;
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
    m_formatted = {};
    m_files.HoldFiles(false);
    std::optional<Plan> held;
    bool other = false;
    if (!ReadPlan(held, &other)) {
        // Whether a change waits is not known: the files stay off until it is.
        m_files.HoldFiles(true);
        return Outcome::Pending;
    }
    if (!held) {
        // No plan, or a file under its name that is none: nothing to carry out.
        if (other)
            m_files.DeleteInstrumentFile(kPlanFile);
        return Outcome::Done;
    }
    const auto pending = [this] {
        m_files.HoldFiles(true);
        return Outcome::Pending;
    };
    Settlement settled{held->kind, true, {}};
    for (size_t i = 0; i < 2; ++i)
        settled.emptied[i] = held->layouts[i] != 0;
    if (!held->held) {
        const int untouched = UntouchedWithoutPrints(*held);
        if (untouched < 0)
            return pending();
        if (untouched == 0) {
            // The instrument wrote a logger of the change since: its files stay as they are.
            if (m_files.DeleteInstrumentFile(kPlanFile) == 1)
                Tell({held->kind, false, {}});
            return Outcome::Done;
        }
    } else {
        Look look;
        if (!LookAt(*held, look))
            return pending();
        const auto isOther = [](JournaledFiles::Held h) { return h == JournaledFiles::Held::Other; };
        const bool instrumentWrote = isOther(look.init) ||
                                     std::any_of(look.unitFiles.begin(), look.unitFiles.end(), isOther) ||
                                     (held->layouts[0] != 0 && isOther(look.loggers[0])) ||
                                     (held->layouts[1] != 0 && isOther(look.loggers[1]));
        if (instrumentWrote) {
            // What the instrument wrote since stays; the PC's own cut copies never stay cut.
            if (!SettleAround(*held, look, settled))
                return pending();
            Tell(settled);
            return Outcome::Done;
        }
    }
    m_plan = held;
    const Outcome outcome = Finish();
    if (outcome == Outcome::Done)
        Tell(settled);
    return outcome;
}

bool MultiFileChange::Apply()
{
    // The plan's own steps may touch the files it keeps off from everything else.
    m_files.HoldFiles(false);
    const bool done = ApplyOnce();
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
