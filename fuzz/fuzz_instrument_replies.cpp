// Arbitrary replies from an instrument: the link's parsing of identity, register values, frame
// blocks, file sizes, listings and file data never reads outside a reply, never believes a size
// beyond its limits, and gives up when the replies stop.
#include "link/AcquisitionFrame.h"
#include "link/CRecordCatalog.h"
#include "link/CUSBInstrument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The input is the instrument's side: each reply is a length byte (mod 65) and that many bytes.
// When it runs out the instrument stops answering.
const uint8_t* g_data = nullptr;
size_t g_size = 0;
size_t g_pos = 0;

uint32_t Version()
{
    return 0x01000000;
}
uint32_t Count(const char*)
{
    return 1;
}
MpusbHandle Open(uint32_t instance, const char*, const char*, uint32_t direction, uint32_t)
{
    return instance == 0 ? MpusbHandle(direction + 1) : kMpusbInvalidHandle;
}
uint32_t Write(MpusbHandle, const void*, uint32_t length, uint32_t* sent, uint32_t)
{
    if (length == 0 || length > kMpusbPacketSize)
        std::abort(); // the link never sends an empty or oversize packet
    *sent = length;
    return 1;
}
uint32_t Read(MpusbHandle, void* data, uint32_t length, uint32_t* received, uint32_t)
{
    *received = 0;
    if (g_pos >= g_size)
        return 0;
    const size_t want = g_data[g_pos] % (kMpusbPacketSize + 1);
    ++g_pos;
    const size_t n = std::min(want, g_size - g_pos);
    std::memcpy(data, g_data + g_pos, std::min<size_t>(n, length));
    g_pos += n;
    *received = static_cast<uint32_t>(n);
    return 1;
}
uint32_t Close(MpusbHandle)
{
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_data = data;
    g_size = size;
    g_pos = 0;
    UsbEntryPoints usb;
    usb.getDllVersion = Version;
    usb.getDeviceCount = Count;
    usb.open = Open;
    usb.write = Write;
    usb.read = Read;
    usb.readInt = Read;
    usb.close = Close;

    torvo::CUSBInstrument link(usb);
    if (link.EnumerateDevices() != 1 || link.OpenDevice(0) != 1)
        return 0;
    AcquisitionFrame frame{};
    for (MeasuringFamily family :
         {MeasuringFamily::FlawDetection, MeasuringFamily::Thickness, MeasuringFamily::Corrosion})
        link.Frames().AcquireFrame(frame, family);
    std::vector<std::string> names;
    link.Files().ListInstrumentFiles(names, "*.*");
    for (const std::string& name : names)
        if (name.empty() || name.find('\n') != std::string::npos)
            std::abort();
    std::vector<uint8_t> file;
    const int32_t got = link.Files().ReadInstrumentFile("KMSEL10.ini", file);
    if (got < 0 || got > torvo::CUSBInstrument::kMaxWholeFileSize || file.size() != size_t(got))
        std::abort();
    if (CRecordCatalog* catalog = link.Files().Catalog()) {
        names.clear();
        catalog->ReadCatalog("rcr", names);
        catalog->NextFileNumber("rcr");
    }
    link.CloseDevice();
    return 0;
}
