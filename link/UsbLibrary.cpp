#include "link/UsbLibrary.h"

#include "link/CUSBInstrument.h"
#include "link/InstrumentLockStateSource.h"
#include "shell/AppFunctions.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace
{

constexpr const char* kLibraryName = "libmpusbapi.so";

struct UsbLibraryState {
    void* handle = nullptr;
    UsbEntryPoints entryPoints;
    std::unique_ptr<CUSBInstrument> link;
    std::unique_ptr<InstrumentLockStateSource> lockSource;
};

UsbLibraryState& State()
{
    static UsbLibraryState state;
    return state;
}

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

template <typename Fn> bool Resolve(void* handle, const char* name, Fn& out)
{
    void* symbol = dlsym(handle, name);
    out = reinterpret_cast<Fn>(symbol);
    if (!out)
        std::fprintf(stderr, "Torvo: the USB library %s has no entry point %s\n", kLibraryName, name);
    return out != nullptr;
}

void CreateLink(const UsbEntryPoints& entryPoints)
{
    UsbLibraryState& s = State();
    s.entryPoints = entryPoints;
    s.link = std::make_unique<CUSBInstrument>(entryPoints);
    s.lockSource = std::make_unique<InstrumentLockStateSource>(s.link.get());
    torvo::InstallLockStateSource(s.lockSource.get());
}

} // namespace

int LoadUsbLibraryFrom(const std::vector<std::string>& folders)
{
    UsbLibraryState& s = State();
    if (s.handle || s.link)
        FreeUsbLibrary();
    std::string errors;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kLibraryName;
        s.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (s.handle)
            break;
        errors += std::string("\n  ") + dlerror();
    }
    if (!s.handle) {
        std::fprintf(stderr, "Torvo: cannot load the USB library %s:%s\n", kLibraryName, errors.c_str());
        return 0;
    }
    UsbEntryPoints e;
    bool ok = Resolve(s.handle, kMpusbEntryPointNames[0], e.getDllVersion);
    ok = Resolve(s.handle, kMpusbEntryPointNames[1], e.getDeviceCount) && ok;
    ok = Resolve(s.handle, kMpusbEntryPointNames[2], e.open) && ok;
    ok = Resolve(s.handle, kMpusbEntryPointNames[3], e.write) && ok;
    ok = Resolve(s.handle, kMpusbEntryPointNames[4], e.read) && ok;
    ok = Resolve(s.handle, kMpusbEntryPointNames[5], e.readInt) && ok;
    ok = Resolve(s.handle, kMpusbEntryPointNames[6], e.close) && ok;
    if (!ok) {
        FreeUsbLibrary();
        return 0;
    }
    CreateLink(e);
    return 1;
}

int LoadUsbLibrary()
{
    const std::string folder = ProgramFolder();
    return LoadUsbLibraryFrom({folder, folder + "/../lib"});
}

int BindUsbEntryPoints(const UsbEntryPoints& entryPoints)
{
    UsbLibraryState& s = State();
    if (s.handle || s.link)
        FreeUsbLibrary();
    if (!entryPoints.Complete())
        return 0;
    CreateLink(entryPoints);
    return 1;
}

void DeleteInstrument()
{
    UsbLibraryState& s = State();
    torvo::InstallLockStateSource(nullptr);
    s.lockSource.reset();
    s.link.reset();
}

void FreeUsbLibrary()
{
    UsbLibraryState& s = State();
    // The link object calls into the library; it cannot outlive it.
    DeleteInstrument();
    if (s.handle)
        dlclose(s.handle);
    s.handle = nullptr;
    s.entryPoints = UsbEntryPoints{};
}

CUSBInstrument* Instrument()
{
    return State().link.get();
}
