#include "viewer/ViewerUsbLibrary.h"

#include "link/UsbLibrary.h"
#include "viewer/CViewerLink.h"

#include <dlfcn.h>
#include <memory>

namespace torvo::viewer
{

namespace
{

struct Binding {
    void* module = nullptr;
    std::unique_ptr<CViewerLink> link;
    MpusbWatchDevicesFn watch = nullptr;
};

// Process-wide on purpose: the USB library is loaded once per process, and the viewer's link over
// it serves the whole program.
Binding& State()
{
    static Binding binding;
    return binding;
}

} // namespace

bool LoadUSBLibraryFrom(const std::vector<std::string>& folders)
{
    UnloadUSBLibrary();
    UsbEntryPoints entryPoints;
    Binding& b = State();
    b.module = OpenUsbModule(folders, entryPoints, "TorvoViewer");
    if (!b.module)
        return false;
    b.link = std::make_unique<CViewerLink>(entryPoints);
    b.watch = reinterpret_cast<MpusbWatchDevicesFn>(dlsym(b.module, kMpusbWatchEntryPointName));
    return true;
}

bool LoadUSBLibrary()
{
    return LoadUSBLibraryFrom(DefaultUsbLibraryFolders());
}

bool BindUSBEntryPoints(const UsbEntryPoints& entryPoints)
{
    UnloadUSBLibrary();
    if (!entryPoints.Complete())
        return false;
    State().link = std::make_unique<CViewerLink>(entryPoints);
    return true;
}

void UnloadUSBLibrary()
{
    Binding& b = State();
    // The link calls into the library; it goes first.
    b.link.reset();
    if (b.watch)
        b.watch(nullptr, nullptr, nullptr); // no notice may come once the library is gone
    b.watch = nullptr;
    CloseUsbModule(b.module);
    b.module = nullptr;
}

CViewerLink* Instrument()
{
    return State().link.get();
}

MpusbWatchDevicesFn WatchEntryPoint()
{
    return State().watch;
}

} // namespace torvo::viewer
