// Process-wide on purpose: the USB library's handle and entry-point table, and the link made over
// them. The library is loaded once per process and its functions serve the whole process; the
// program context only borrows the link and its lock source.
#include "link/UsbLibrary.h"

#include "link/CUSBInstrument.h"
#include "link/InstrumentLockStateSource.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace
{

// The file name looked for in each folder in turn.
constexpr const char* kLibraryName = "libmpusbapi.so";

// The single process-wide state; lockSource is built over the link's raw pointer, so it must be
// destroyed before the link.
struct UsbLibraryState {
    void* handle = nullptr;
    UsbEntryPoints entryPoints;
    std::unique_ptr<torvo::CUSBInstrument> link;
    std::unique_ptr<InstrumentLockStateSource> lockSource;
};

UsbLibraryState& State()
{
    static UsbLibraryState state;
    return state;
}

// readlink does not terminate the path, so only the n bytes it returned are used; a failed call or
// a path without a slash falls back to the current folder.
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

template <typename Fn> bool Resolve(void* handle, const char* name, Fn& out, const char* program)
{
    void* symbol = dlsym(handle, name);
    // A missing symbol leaves `out` null, which is what the result and the message test.
    out = reinterpret_cast<Fn>(symbol);
    if (!out)
        std::fprintf(stderr, "%s: the USB library %s has no entry point %s\n", program, kLibraryName, name);
    return out != nullptr;
}

void CreateLink(const UsbEntryPoints& entryPoints)
{
    UsbLibraryState& s = State();
    s.entryPoints = entryPoints;
    s.link = std::make_unique<torvo::CUSBInstrument>(entryPoints);
    s.lockSource = std::make_unique<InstrumentLockStateSource>(s.link.get());
}

} // namespace

void* OpenUsbModule(const std::vector<std::string>& folders, UsbEntryPoints& out, const char* program)
{
    out = UsbEntryPoints{};
    void* handle = nullptr;
    std::string errors;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kLibraryName;
        // RTLD_NOW resolves all of the library's symbols at load, so a library with unmet
        // dependencies fails here and the next folder is tried.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
        // Each failed folder adds its own dlerror line to the single message printed below.
        errors += std::string("\n  ") + dlerror();
    }
    if (!handle) {
        std::fprintf(stderr, "%s: cannot load the USB library %s:%s\n", program, kLibraryName,
                     errors.c_str());
        return nullptr;
    }
    UsbEntryPoints e;
    // Every Resolve runs before its && ok, so each missing entry point is reported, not just the
    // first.
    bool ok = Resolve(handle, kMpusbEntryPointNames[0], e.getDllVersion, program);
    ok = Resolve(handle, kMpusbEntryPointNames[1], e.getDeviceCount, program) && ok;
    ok = Resolve(handle, kMpusbEntryPointNames[2], e.open, program) && ok;
    ok = Resolve(handle, kMpusbEntryPointNames[3], e.write, program) && ok;
    ok = Resolve(handle, kMpusbEntryPointNames[4], e.read, program) && ok;
    ok = Resolve(handle, kMpusbEntryPointNames[5], e.readInt, program) && ok;
    ok = Resolve(handle, kMpusbEntryPointNames[6], e.close, program) && ok;
    // A partly bound library is closed again; `out` keeps the cleared table from the start.
    if (!ok) {
        dlclose(handle);
        return nullptr;
    }
    out = e;
    return handle;
}

void CloseUsbModule(void* module)
{
    if (module)
        dlclose(module);
}

std::vector<std::string> DefaultUsbLibraryFolders()
{
    const std::string folder = ProgramFolder();
    return {folder, folder + "/../lib"};
}

int LoadUsbLibraryFrom(const std::vector<std::string>& folders)
{
    UsbLibraryState& s = State();
    // A second load frees the earlier link and library first, so there is never more than one.
    if (s.handle || s.link)
        FreeUsbLibrary();
    UsbEntryPoints e;
    s.handle = OpenUsbModule(folders, e, "Torvo");
    // After a failed open the earlier state is already freed, so Instrument() and
    // LockStateSource() give nullptr.
    if (!s.handle)
        return 0;
    CreateLink(e);
    return 1;
}

int LoadUsbLibrary()
{
    return LoadUsbLibraryFrom(DefaultUsbLibraryFolders());
}
int BindUsbEntryPoints(const UsbEntryPoints& entryPoints)
{
    UsbLibraryState& s = State();
    if (s.handle || s.link)
        FreeUsbLibrary();
    // An incomplete table creates no link; the earlier one is already gone.
    if (!entryPoints.Complete())
        return 0;
    CreateLink(entryPoints);
    return 1;
}

void DeleteInstrument()
{
    UsbLibraryState& s = State();
    // The lock source goes first because it holds the link's pointer.
    s.lockSource.reset();
    s.link.reset();
}

void FreeUsbLibrary()
{
    UsbLibraryState& s = State();
    // The link object calls into the library; it cannot outlive it.
    DeleteInstrument();
    // CloseUsbModule ignores nullptr, so after BindUsbEntryPoints, where no module was opened,
    // only the link is deleted.
    CloseUsbModule(s.handle);
    s.handle = nullptr;
    s.entryPoints = UsbEntryPoints{};
}

torvo::CUSBInstrument* Instrument()
{
    return State().link.get();
}

torvo::ILockStateSource* LockStateSource()
{
    return State().lockSource.get();
}
