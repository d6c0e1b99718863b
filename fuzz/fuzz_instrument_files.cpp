// Arbitrary contents of the small files the program reads from the instrument: the record
// catalogue and its number file, Init.ini, Log.ini and the lock file. They are stored on a
// simulated instrument and read through the link as the program reads them.
#include "fuzz/FuzzInstrument.h"
#include "link/CRecordCatalog.h"
#include "link/CUSBInstrument.h"
#include "link/InitIniFile.h"
#include "link/LogIniFile.h"
#include "sim/InProcessUsb.h"
#include "tests/support/InProcessInstrument.h"
#include "torvo/LockFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

torvo::CUSBInstrument& Link()
{
    static std::unique_ptr<torvo::CUSBInstrument> link = [] {
        const auto instrument = StartFuzzInstrument("torvo-fuzz-files");
        torvo::sim::InProcessUsbRegister(instrument);
        const UsbEntryPoints usb = InProcessUsbEntryPoints();
        return std::make_unique<torvo::CUSBInstrument>(usb, FuzzLinkOptions(instrument));
    }();
    if (!link->IsSessionOpen() && link->EnumerateDevices() == 1)
        link->OpenDevice(0);
    return *link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    torvo::CUSBInstrument& link = Link();
    if (!link.Files().Catalog())
        return 0;
    const std::vector<uint8_t> contents(data + 1, data + size);
    // A file the instrument refuses to store is simply read as it stands.
    auto store = [&](const char* name) {
        link.Files().ReplaceInstrumentFile(name, contents.data(), int32_t(contents.size()));
    };
    switch (data[0] % 5) {
    case 0: {
        store("RCR_LIST.IND");
        std::vector<std::string> names;
        link.Files().Catalog()->ReadCatalog("rcr", names);
        link.Files().Catalog()->UpdateNextFileNumber("rcr");
        break;
    }
    case 1: {
        store("RCR.AFN");
        const int next = link.Files().Catalog()->NextFileNumber("rcr");
        if (next > 0xFFFF)
            std::abort();
        break;
    }
    case 2: {
        store(InitIniFile::kName);
        InitIniFile init;
        if (init.Read(link.Files())) {
            for (MeasuringFamily logger : {MeasuringFamily::Thickness, MeasuringFamily::Corrosion}) {
                init.Layout(logger);
                for (int axis = 0; axis < 2; ++axis)
                    init.Cursor(logger, axis);
            }
            init.ApplyUnitChange(init.Imperial() ? UnitSystem::Metric : UnitSystem::Imperial);
        }
        break;
    }
    case 3:
        store(LogIniFile::kName);
        LogIniFile::Read(link.Files()).Recording();
        break;
    default: {
        store(torvo::kLockFileName);
        std::vector<uint8_t> read;
        link.Files().ReadInstrumentFile(torvo::kLockFileName, read);
        torvo::ParseLockFile(read);
        break;
    }
    }
    return 0;
}
