#include "link/MultiFileChange.h"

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
// "TCHG", version, kind, unit flag (16-bit), thickness and corrosion layout, then a 16-bit sum of
// the bytes before: the plan goes through the protected write, so the sum only tells a plan from a
// file of that name that is none.
constexpr uint8_t kMagic[4] = {'T', 'C', 'H', 'G'};
constexpr uint8_t kVersion = 1;
constexpr size_t kPlanSize = 12;

uint16_t Sum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    return uint16_t(sum);
}

constexpr MeasuringFamily kLoggers[2] = {MeasuringFamily::Thickness, MeasuringFamily::Corrosion};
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
    out.push_back(kVersion);
    out.push_back(uint8_t(plan.kind));
    le::AppendU16(out, uint16_t(UnitSystemFlag(plan.units)));
    out.push_back(plan.layouts[0]);
    out.push_back(plan.layouts[1]);
    le::AppendU16(out, Sum(out.data(), out.size()));
    return out;
}

std::optional<MultiFileChange::Plan> MultiFileChange::Decode(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != kPlanSize || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()) ||
        bytes[4] != kVersion || le::ReadU16(bytes.data() + 10) != Sum(bytes.data(), 10))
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
    return plan;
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
    const std::vector<uint8_t> bytes = Encode(plan);
    if (m_files.ReplaceInstrumentFile(kPlanFile, bytes.data(), int32_t(bytes.size())) == 1) {
        m_plan = plan;
        return Outcome::Done;
    }
    // The write may have been cut after its journal was whole, and then the plan is on the
    // instrument, or will be once the journal is finished: look, while the instrument answers.
    std::optional<Plan> held;
    if (!ReadPlan(held))
        return Outcome::Unknown;
    if (held == plan) {
        m_plan = plan;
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
    m_plan = held;
    return Finish();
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
    InitIniFile wanted = ini;
    if (plan.kind == Plan::Kind::Unit)
        wanted.ApplyUnitChange(plan.units);
    for (size_t i = 0; i < 2; ++i)
        if (plan.layouts[i] != 0)
            wanted.SetLayout(kLoggers[i], plan.layouts[i]);
    if (wanted.Bytes() != ini.Bytes() && wanted.Write(m_files) != 1)
        return false;
    // The plan goes last; a delete whose reply was lost is seen by the look after it.
    if (m_files.DeleteInstrumentFile(kPlanFile) == 1)
        return true;
    return m_files.GetInstrumentFileSizeStrict(kPlanFile) == 0;
}
