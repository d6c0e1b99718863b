// The plan of a change of several files (TCHANGE.JNL: a new unit, new logger layouts) as the next
// connection finds it on the instrument, beside an Init.ini that may be anything. A plan is carried
// out whole (every file in the state it names, then the plan goes) or, while Init.ini cannot be
// read, kept as it is; a file under its name that is no plan goes, and nothing else changes. A plan
// that names what its files held is carried out only while none holds what the instrument wrote
// since (a set-up stored, a reading stored in a logger, Init.ini changed): otherwise it goes and
// every file stays as the instrument left it.
//   byte 0: bit 0 a plan built from bytes 1..3 (else byte 1 gives the length of the raw plan that
//           follows), bit 1 one of its bytes changed, bit 2 cut short, bit 3 Init.ini from the
//           rest of the input (else as from the factory);
//   byte 1: bit 0 the kind (a unit or logger layouts), bit 1 imperial;
//   bytes 2, 3: the layouts of the thickness and the corrosion logger (0 leaves one as it is);
//   bytes 4, 5: where the cut or the changed byte falls;
//   byte 0 bit 4: the plan names what its files held (as the factory files below), bits 5-7 the
//   instrument wrote since: a set-up, a reading in the thickness logger, Init.ini.
#include "fuzz/FuzzLink.h"
#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/JournaledWrite.h"
#include "link/MultiFileChange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

FuzzLink& Link()
{
    static FuzzLink link("torvo-fuzz-plan");
    return link;
}

constexpr MeasuringFamily kLoggers[2] = {MeasuringFamily::Thickness, MeasuringFamily::Corrosion};
// A family set-up, which a unit change removes and nothing else touches.
const char* const kSetup = MultiFileChange::kUnitFiles[0];
const Bytes kSetupBytes{'s', 'e', 't'};

// Metric, the cursors on the first cell, both loggers in layout 1.
Bytes FactoryInit()
{
    Bytes init(20, 0);
    init[18] = 1;
    init[19] = 1;
    return init;
}

} // namespace

// Replayed without libFuzzer: a plan carried out formats the loggers through the link, hundreds of
// exchanges a run, so fewer mutations keep the test run short.
extern "C" int TorvoStandaloneRounds()
{
    return 300;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const uint8_t mode = data[0];
    size_t at = 6;
    Bytes plan;
    if (mode & 1) {
        const auto kind =
            (data[1] & 1) ? MultiFileChange::Plan::Kind::LoggerLayouts : MultiFileChange::Plan::Kind::Unit;
        MultiFileChange::Plan p;
        p.kind = kind;
        p.units = (data[1] & 2) ? UnitSystem::Imperial : UnitSystem::Metric;
        p.layouts = {uint8_t(data[2] % 5), uint8_t(data[3] % 5)};
        if (mode & 16) {
            // What the factory files below hold: no set-up but the one, Init.ini (its state after the
            // change not known), both loggers empty in layout 1.
            MultiFileChange::Plan::Held held;
            held.unitFiles[0] = JournaledFiles::Content::Of(kSetupBytes);
            held.init = JournaledFiles::Content::Of(FactoryInit());
            const uint8_t empty[2] = {1, 0};
            for (auto& l : held.loggers)
                l = {uint32_t(DataLogger::IndexFileSize(1)), 2, Crc32(empty, 2)};
            p.held = held;
        }
        plan = MultiFileChange::Encode(p);
        if (mode & 2)
            plan[data[5] % plan.size()] ^= uint8_t(1 + (data[4] & 0x7F));
        if (mode & 4)
            plan.resize(data[4] % plan.size());
    } else {
        const size_t n = std::min<size_t>(data[1] % 17, size - at);
        plan.assign(data + at, data + at + n);
        at += n;
    }
    Bytes init = FactoryInit();
    if (mode & 8)
        init.assign(data + at, data + size);
    // Written by the instrument after the plan: only a plan that names what its files held can
    // tell.
    const bool ownSetup = (mode & 16) && (mode & 32), ownReading = (mode & 16) && (mode & 64);
    if ((mode & 16) && (mode & 128) && !(mode & 8))
        init.push_back(0x77);
    const bool ownInit = (mode & 16) && init != FactoryInit();

    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    for (const char* name : {JournaledWrite::kJournalFile, JournaledWrite::kStagingFile})
        files.Remove(name);
    const Bytes setup = ownSetup ? Bytes{'o', 'w', 'n'} : kSetupBytes;
    if (!files.WriteAll(InitIniFile::kName, init) || !files.WriteAll(kSetup, setup) ||
        !files.WriteAll(MultiFileChange::kPlanFile, plan))
        std::abort();
    // Both loggers as from the factory: layout 1, no readings (but the instrument's own).
    Bytes thicknessIndex, thicknessData;
    for (MeasuringFamily logger : kLoggers) {
        Bytes index(size_t(DataLogger::IndexFileSize(1)), 0);
        index[0] = 1;
        Bytes bytes{1, 0};
        if (ownReading && logger == MeasuringFamily::Thickness) {
            index[1] = 2;
            bytes.insert(bytes.end(), 64, 0x42);
            thicknessIndex = index;
            thicknessData = bytes;
        }
        if (!files.WriteAll(DataLogger::IndexFileName(logger), index) ||
            !files.WriteAll(DataLogger::DataFileName(logger), bytes))
            std::abort();
    }
    link.Connect();

    const std::optional<MultiFileChange::Plan> decoded = MultiFileChange::Decode(plan);
    const std::optional<Bytes> planAfter = files.ReadAll(MultiFileChange::kPlanFile);
    if (!decoded) {
        // No plan: it goes (an empty file may stay), and nothing else changes.
        if (planAfter && !planAfter->empty())
            std::abort();
        if (files.ReadAll(InitIniFile::kName) != init || files.ReadAll(kSetup) != setup)
            std::abort();
        return 0;
    }
    const bool named = decoded->held && ((ownSetup && decoded->kind == MultiFileChange::Plan::Kind::Unit) ||
                                         (ownReading && decoded->layouts[0] != 0) || ownInit);
    if (named) {
        // The instrument's own: the plan goes and nothing of the change is made.
        if (planAfter || files.ReadAll(InitIniFile::kName) != init || files.ReadAll(kSetup) != setup ||
            link.link->Changes().Waiting())
            std::abort();
        if (ownReading &&
            (files.ReadAll(DataLogger::IndexFileName(MeasuringFamily::Thickness)) != thicknessIndex ||
             files.ReadAll(DataLogger::DataFileName(MeasuringFamily::Thickness)) != thicknessData))
            std::abort();
        return 0;
    }
    if (planAfter) {
        // Kept, whole, only while Init.ini cannot be read.
        if (*planAfter != plan || init.size() >= InitIniFile::kMinSize || !link.link->Changes().Waiting())
            std::abort();
        return 0;
    }
    // Carried out: every file in the state the plan names.
    InitIniFile held;
    if (!held.Read(link.link->Files()))
        std::abort();
    const bool unit = decoded->kind == MultiFileChange::Plan::Kind::Unit;
    if (unit && held.Units() != decoded->units)
        std::abort();
    if (files.Exists(kSetup) == unit)
        std::abort();
    for (size_t i = 0; i < 2; ++i) {
        const uint8_t layout = decoded->layouts[i];
        if (layout == 0)
            continue;
        if (held.Layout(kLoggers[i]) != layout ||
            files.Size(DataLogger::IndexFileName(kLoggers[i])) != DataLogger::IndexFileSize(layout))
            std::abort();
    }
    return 0;
}
