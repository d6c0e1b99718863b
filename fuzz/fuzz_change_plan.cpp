// The plan of a change of several files (TCHANGE.JNL: a new unit, new logger layouts) as the next
// connection finds it on the instrument, beside files an earlier connection's cut or the instrument
// used alone left: an Init.ini that may be anything, a set-up, a reading, a thickness logger cut
// inside the format the plan began. Whatever the plan and the files, after the connection:
//   - a file under the plan's name that is no plan goes, and nothing else changes;
//   - a plan goes (the instrument answers), and the operator is told once, and truly: the change
//     told made exactly when Init.ini holds its unit and layouts;
//   - what the instrument wrote since stays: a set-up and a logger holding a reading by any plan
//     (a set-up a plan of the earlier version cannot tell from the one it held is never removed),
//     Init.ini by a plan that names what its files held; an empty or cut Init.ini is never taken
//     for a cut of the PC's, whose Init.ini goes through the protected write;
//   - a logger the change told emptied is whole and empty in the layout Init.ini names (the plan's
//     where Init.ini names none); any other logger the plan names is as it was; a logger cut inside
//     the plan's own format is never left cut;
//   - a plan naming its files' content with nothing of the instrument's beside it is carried out.
// Input:
//   byte 0: bit 0 a plan built from bytes 1..3 (else byte 1 gives the length of the raw plan that
//           follows, sealed by the target as the PC seals one, so that mutations reach both
//           versions: byte 0 bit 1 then leaves the seal as the input has it), bit 1 one of its
//           bytes changed, bit 2 cut short, bit 3 Init.ini from the rest of the input (else as
//           from the factory), bit 4 the plan names what its files held (as the factory files
//           below), bits 5-7 the instrument wrote since: a set-up, a reading in the thickness
//           logger, Init.ini;
//   byte 1: bit 0 the kind (a unit or logger layouts), bit 1 imperial, bits 2-3 the thickness
//           logger cut inside the plan's format (1 its index gone, 2 part of its index written,
//           3 its index whole and its data file not made yet), bits 4-7 all set: the large
//           layouts 3 and 4 are kept (else they read as 1, so that most runs format little);
//   bytes 2, 3: the layouts of the thickness and the corrosion logger (0 leaves one as it is);
//   bytes 4, 5: where the cut or the changed byte falls.
#include "fuzz/FuzzLink.h"
#include "link/Checksum.h"
#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "link/JournaledWrite.h"
#include "link/MultiFileChange.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The plan file's two sealed forms: version 1, 12 bytes with a 16-bit sum of the first 10 at 10;
// version 2, 102 bytes with a CRC-32 of the first 98 at 98.
constexpr size_t kV1Size = 12;
constexpr size_t kV2Size = 102;

// Metric, the cursors on the first cell, both loggers in layout 1.
Bytes FactoryInit()
{
    Bytes init(20, 0);
    init[18] = 1;
    init[19] = 1;
    return init;
}

// The factory Init.ini as the change writes it.
Bytes FactoryInitAfter(const MultiFileChange::Plan& plan)
{
    Bytes init = FactoryInit();
    if (plan.kind == MultiFileChange::Plan::Kind::Unit) {
        std::fill(init.begin(), init.end(), 0);
        le::WriteU16(init.data(), uint16_t(UnitSystemFlag(plan.units)));
        init[18] = init[19] = 1;
    }
    for (size_t i = 0; i < 2; ++i)
        if (plan.layouts[i] != 0)
            init[18 + i] = plan.layouts[i];
    return init;
}

uint8_t Layout(uint8_t byte, bool large)
{
    const uint8_t layout = byte % 5;
    return layout >= 3 && !large ? 1 : layout;
}

// Seals raw plan bytes as the PC does, and keeps their layouts small unless large ones are asked for.
void Seal(Bytes& plan, bool large)
{
    if (plan.size() < 10 || (plan[4] != 1 && plan[4] != 2))
        return;
    for (size_t i = 8; i < 10; ++i)
        if (!large && plan[i] >= 3 && plan[i] <= 4)
            plan[i] = 1;
    if (plan[4] == 1 && plan.size() == kV1Size) {
        uint32_t sum = 0;
        for (size_t i = 0; i < 10; ++i)
            sum += plan[i];
        le::WriteU16(plan.data() + 10, uint16_t(sum));
    }
    if (plan[4] == 2 && plan.size() == kV2Size)
        le::WriteU32(plan.data() + 98, Crc32(plan.data(), 98));
}

// Whether a logger's files are whole and empty in `layout`.
bool Empty(torvo::sim::SimFileStore& files, MeasuringFamily logger, uint8_t layout)
{
    const std::optional<Bytes> index = files.ReadAll(DataLogger::IndexFileName(logger));
    return index && index->size() == size_t(DataLogger::IndexFileSize(layout)) && index->at(0) == layout &&
           std::all_of(index->begin() + 1, index->end(), [](uint8_t b) { return b == 0; }) &&
           files.ReadAll(DataLogger::DataFileName(logger)) == Bytes({layout, 0});
}

// A broken rule: which one, for the finding's report.
[[noreturn]] void Broken(int line)
{
    std::fprintf(stderr, "fuzz_change_plan: the rule checked at line %d does not hold\n", line);
    std::abort();
}

} // namespace

// Replayed without libFuzzer: a plan carried out formats the loggers through the link, hundreds of
// exchanges a run, so fewer mutations keep the test run short.
extern "C" int TorvoStandaloneRounds()
{
    return 600;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const uint8_t mode = data[0];
    const bool large = (data[1] & 0xF0) == 0xF0;
    size_t at = 6;
    Bytes plan;
    bool namesHeld = false; // the plan built from fields names the factory files' content, unchanged
    if (mode & 1) {
        MultiFileChange::Plan p;
        p.kind =
            (data[1] & 1) ? MultiFileChange::Plan::Kind::LoggerLayouts : MultiFileChange::Plan::Kind::Unit;
        p.units = (data[1] & 2) ? UnitSystem::Imperial : UnitSystem::Metric;
        p.layouts = {Layout(data[2], large), Layout(data[3], large)};
        if (mode & 16) {
            // What the factory files below hold, as the PC's Begin names them: no set-up but the
            // one, Init.ini before and after the change, both loggers empty in layout 1.
            MultiFileChange::Plan::Held held;
            held.unitFiles[0] = JournaledFiles::Content::Of(kSetupBytes);
            held.init = JournaledFiles::Content::Of(FactoryInit());
            held.initAfter = JournaledFiles::Content::Of(FactoryInitAfter(p));
            const uint8_t empty[2] = {1, 0};
            for (auto& l : held.loggers)
                l = {uint32_t(DataLogger::IndexFileSize(1)), 2, Crc32(empty, 2)};
            p.held = held;
            namesHeld = !(mode & 6);
        }
        plan = MultiFileChange::Encode(p);
        if (mode & 2)
            plan[data[5] % plan.size()] ^= uint8_t(1 + (data[4] & 0x7F));
        if (mode & 4)
            plan.resize(data[4] % plan.size());
    } else {
        const size_t n = std::min<size_t>(data[1], size - at);
        plan.assign(data + at, data + at + n);
        at += n;
        if (!(mode & 2))
            Seal(plan, large);
    }
    Bytes init = FactoryInit();
    if (mode & 8)
        init.assign(data + at, data + size);
    if (!large && init.size() >= 20)
        for (size_t i = 18; i < 20; ++i)
            if (init[i] >= 3 && init[i] <= 4)
                init[i] = 2;
    // Written by the instrument after the plan.
    const bool ownSetup = mode & 32, ownReading = mode & 64;
    if ((mode & 128) && !(mode & 8))
        init.push_back(0x77);
    const bool ownInit = init != FactoryInit();
    const std::optional<MultiFileChange::Plan> decoded = MultiFileChange::Decode(plan);
    // The PC's own cut, where the plan it began formats the thickness logger.
    const int cut = !ownReading && decoded && decoded->layouts[0] != 0 ? (data[1] >> 2) & 3 : 0;

    FuzzLink& link = Link();
    link.Disconnect();
    torvo::sim::SimFileStore& files = link.instrument->Files();
    for (const char* name : {JournaledWrite::kJournalFile, JournaledWrite::kStagingFile})
        files.Remove(name);
    const Bytes setup = ownSetup ? Bytes{'o', 'w', 'n'} : kSetupBytes;
    if (!files.WriteAll(InitIniFile::kName, init) || !files.WriteAll(kSetup, setup) ||
        !files.WriteAll(MultiFileChange::kPlanFile, plan))
        Broken(__LINE__);
    // Both loggers as from the factory: layout 1, no readings (but the instrument's own).
    Bytes loggerFiles[2][2];
    for (size_t i = 0; i < 2; ++i) {
        Bytes index(size_t(DataLogger::IndexFileSize(1)), 0);
        index[0] = 1;
        Bytes bytes{1, 0};
        if (ownReading && i == 0) {
            index[1] = 2;
            bytes.insert(bytes.end(), 64, 0x42);
        }
        if (!files.WriteAll(DataLogger::IndexFileName(kLoggers[i]), index) ||
            !files.WriteAll(DataLogger::DataFileName(kLoggers[i]), bytes))
            Broken(__LINE__);
        loggerFiles[i][0] = index;
        loggerFiles[i][1] = bytes;
    }
    if (cut != 0) {
        const uint8_t layout = decoded->layouts[0];
        const char* index = DataLogger::IndexFileName(MeasuringFamily::Thickness);
        if (cut == 1)
            files.Remove(index);
        Bytes made(cut == 2
                       ? std::min<size_t>(1 + 50 * data[4], size_t(DataLogger::IndexFileSize(layout)) - 1)
                       : size_t(DataLogger::IndexFileSize(layout)),
                   0);
        made[0] = layout;
        if (cut != 1 && !files.WriteAll(index, made))
            Broken(__LINE__);
        if (cut == 3)
            files.Remove(DataLogger::DataFileName(MeasuringFamily::Thickness));
    }
    for (size_t i = 0; i < 2; ++i)
        for (size_t f = 0; f < 2; ++f)
            loggerFiles[i][f] = files
                                    .ReadAll(f == 0 ? DataLogger::IndexFileName(kLoggers[i])
                                                    : DataLogger::DataFileName(kLoggers[i]))
                                    .value_or(Bytes{});
    std::vector<MultiFileChange::Settlement> told;
    link.link->Changes().OnSettled([&told](const MultiFileChange::Settlement& s) { told.push_back(s); });
    link.Connect();
    link.link->Changes().OnSettled({});

    const std::optional<Bytes> planAfter = files.ReadAll(MultiFileChange::kPlanFile);
    if (!decoded) {
        // No plan: it goes (an empty file may stay), and nothing else changes.
        if ((planAfter && !planAfter->empty()) || !told.empty())
            Broken(__LINE__);
        if (files.ReadAll(InitIniFile::kName) != init || files.ReadAll(kSetup) != setup)
            Broken(__LINE__);
        return 0;
    }
    if (planAfter || link.link->Changes().Waiting() || told.size() != 1 || told[0].kind != decoded->kind)
        Broken(__LINE__);
    InitIniFile held;
    const bool valid = held.Read(link.link->Files());
    const bool unit = decoded->kind == MultiFileChange::Plan::Kind::Unit;
    bool holds = valid && (!unit || held.Units() == decoded->units);
    for (size_t i = 0; i < 2; ++i)
        if (decoded->layouts[i] != 0 && held.Layout(kLoggers[i]) != decoded->layouts[i])
            holds = false;
    if (told[0].changed != holds)
        Broken(__LINE__);
    // What the instrument wrote stays; its Init.ini only a plan that names its files' content tells.
    if ((ownSetup && files.ReadAll(kSetup) != setup) ||
        (decoded->held && ownInit && files.ReadAll(InitIniFile::kName) != init))
        Broken(__LINE__);
    for (size_t i = 0; i < 2; ++i) {
        const MeasuringFamily logger = kLoggers[i];
        const uint8_t layout = decoded->layouts[i];
        if (ownReading && i == 0 &&
            (files.ReadAll(DataLogger::IndexFileName(logger)) != loggerFiles[i][0] ||
             files.ReadAll(DataLogger::DataFileName(logger)) != loggerFiles[i][1]))
            Broken(__LINE__);
        if (layout == 0 || (ownReading && i == 0)) {
            if (told[0].emptied[i])
                Broken(__LINE__);
            continue;
        }
        const uint8_t named =
            valid && DataLogger::Geometry(held.Layout(logger)) ? held.Layout(logger) : layout;
        if (told[0].emptied[i]
                ? !Empty(files, logger, named)
                : files.ReadAll(DataLogger::IndexFileName(logger)).value_or(Bytes{}) != loggerFiles[i][0] ||
                      files.ReadAll(DataLogger::DataFileName(logger)).value_or(Bytes{}) != loggerFiles[i][1])
            Broken(__LINE__);
        // Never left cut: the cut of the plan's own format is emptied.
        if (i == 0 && cut != 0 && (namesHeld || !decoded->held) && !told[0].emptied[0])
            Broken(__LINE__);
    }
    // Nothing of the instrument's beside a plan that names its files: carried out.
    if (namesHeld && !ownSetup && !ownReading && !ownInit && !told[0].changed)
        Broken(__LINE__);
    if (told[0].changed && unit && namesHeld && !ownSetup && files.Exists(kSetup))
        Broken(__LINE__);
    return 0;
}
