// Logger files as the instrument might hold them, read and written through the cell cursor: no
// input may crash it, a record read is always whole, and a record written reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/CDLCellAccess.h"
#include "link/CUSBInstrument.h"
#include "link/DataLoggerLayout.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"

namespace
{

std::string g_dir;

struct Rig {
    std::shared_ptr<torvo::sim::SimInstrument> sim;
    std::unique_ptr<torvo::CUSBInstrument> link;
};

Rig& TheRig()
{
    static Rig rig = [] {
        using namespace torvo::sim;
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvo-fuzz-logger-XXXXXX").string();
        SimSettings s;
        s.storageDir = ::mkdtemp(tmpl.data());
        g_dir = s.storageDir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_dir, ec);
        });
        Rig r;
        r.sim = StartInProcessInstrument(s);
        r.link = r.sim ? OpenInProcessLink() : nullptr;
        if (!r.link)
            std::abort();
        return r;
    }();
    return rig;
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
    const int kind = data[0] & 1;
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
    std::vector<uint8_t> index(static_cast<size_t>(indexSize), 0);
    index[0] = layout;
    for (size_t i = 1; i + 4 <= index.size(); i += 4)
        std::copy(entry, entry + 4, index.begin() + static_cast<long>(i));
    const std::vector<uint8_t> dataFile(data + 15, data + size);
    const int files = kind == 1 ? DataLogger::kThickness : DataLogger::kCorrosion;
    rig.sim->Files().WriteAll(DataLogger::IndexFileName(files), index);
    rig.sim->Files().WriteAll(DataLogger::DataFileName(files), dataFile);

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
