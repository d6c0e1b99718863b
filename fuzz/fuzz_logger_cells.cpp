// Logger files as the instrument might hold them, read and written through the cell cursor: no
// input may crash it, a record read is always whole, and a record written reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzInstrument.h"
#include "link/CDLCellAccess.h"
#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"
#include "link/InitIniFile.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"

namespace
{

struct Rig {
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<torvo::CUSBInstrument> link;
    int16_t kept[2][4] = {}; // the cursor the instrument's settings keep, by logger slot
};

Rig& TheRig()
{
    static Rig rig = [] {
        Rig r;
        r.sim = StartFuzzInstrument("torvo-fuzz-logger");
        torvo::sim::InProcessUsbRegister(r.sim);
        r.link = OpenInProcessLink(InProcessUsbEntryPoints(), FuzzLinkOptions(r.sim));
        if (!r.link)
            std::abort();
        InitIniFile ini;
        if (ini.Read(r.link->Files()))
            for (int axis = 0; axis < 4; ++axis) {
                for (MeasuringFamily logger : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion})
                    r.kept[LoggerSlot(logger)][axis] = ini.Cursor(logger, axis);
            }
        return r;
    }();
    return rig;
}

// Writes an index of `size` bytes that starts with `layout` and holds `entry` in every cell, as
// the cursor sees it: it reads only the cell it is moved to and the one the settings keep, so
// only those two are written and the rest of the file left a hole. A whole index (160 kB at
// layout 2) on every run would be most of the run's time.
void WriteIndex(Rig& rig, MeasuringFamily kind, uint8_t layout, int32_t size, const uint8_t* entry,
                const int32_t (&sought)[4])
{
    torvo::sim::SimFileStore& store = rig.sim->Files();
    const char* name = DataLogger::IndexFileName(kind);
    if (!store.Exists(name) && !store.WriteAll(name, {}))
        std::abort();
    const std::string path = store.Dir() + "/" + *store.Find(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, size) != 0 || ::pwrite(fd, &layout, 1, 0) != 1)
        std::abort();
    if (const DataLoggerGeometry* g = DataLogger::Geometry(layout)) {
        int32_t moved[4], kept[4];
        for (int axis = 0; axis < 4; ++axis) {
            const int32_t dim = g->dims[axis];
            moved[axis] = sought[axis] < 0 || sought[axis] >= dim ? dim - 1 : sought[axis];
            const int16_t held = rig.kept[LoggerSlot(kind)][axis];
            kept[axis] = held >= 0 && held < dim ? held : 0;
        }
        for (const int32_t* at : {moved, kept}) {
            const int64_t cell =
                ((int64_t(at[0]) * g->dims[1] + at[1]) * g->dims[2] + at[2]) * g->dims[3] + at[3];
            if (1 + 4 * cell + 4 <= size && ::pwrite(fd, entry, 4, 1 + 4 * cell) != 4)
                std::abort();
        }
    }
    ::close(fd);
}

int32_t Coordinate(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

} // namespace

// Input: kind, index layout byte, index size mode, four 16-bit coordinates, a 4-byte value for
// every index entry, then the data file (its first bytes are the data header).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 15)
        return 0;
    Rig& rig = TheRig();
    const MeasuringFamily kind = (data[0] & 1) != 0 ? MeasuringFamily::Thickness : MeasuringFamily::Corrosion;
    const uint8_t layout = data[1];
    const int sizeMode = data[2] % 3;
    int32_t a = Coordinate(data + 3), b = Coordinate(data + 5), c = Coordinate(data + 7),
            d = Coordinate(data + 9);
    const uint8_t* entry = data + 11;

    // Index sizes of layouts 1 and 2 only, so that a run stays small on disk.
    int32_t indexSize = DataLogger::IndexFileSize(layout % 2 + 1);
    if (sizeMode == 1)
        indexSize += 4;
    else if (sizeMode == 2)
        indexSize = 1 + (entry[0] % 64);
    const std::vector<uint8_t> dataFile(data + 15, data + size);
    WriteIndex(rig, kind, layout, indexSize, entry, {a, b, c, d});
    rig.sim->Files().WriteAll(DataLogger::DataFileName(kind), dataFile);

    CDLCellAccess cells(&rig.link->Files());
    cells.Open(kind);
    cells.SeekCell(a, b, c, d);
    std::vector<uint8_t> record;
    if (cells.ReadRecord(record) == 1 && record.size() != DataLogger::kRecordSize)
        std::abort();

    std::vector<uint8_t> fresh(DataLogger::kRecordSize);
    for (size_t i = 0; i < fresh.size(); ++i)
        fresh[i] = static_cast<uint8_t>(i * 31 + size);
    if (cells.WriteRecord(fresh.data(), DataLogger::kRecordSize) == 1) {
        CDLCellAccess again(&rig.link->Files());
        again.Open(kind);
        if (!again.IsOpen() || again.SeekCell(a, b, c, d) != 1 || again.ReadRecord(record) != 1 ||
            record != fresh)
            std::abort();
    }
    return 0;
}
