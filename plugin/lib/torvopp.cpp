// The nine functions that libtorvopp.so exports; everything else in the library stays hidden.
// Process-wide on purpose: the module behind them. The host calls plain C functions that carry no
// context, so the library keeps its one module for as long as it is loaded.
#include "plugin/include/torvopp.h"
#include "plugin/ui/PlugInModule.h"

#include <dlfcn.h>
#include <string>

#define TORVOPP_EXPORT __attribute__((visibility("default")))

namespace
{

// The folder of this library, where its language file lies.
std::string LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Once per loaded library: the host calls plain entry points that carry no context.
PlugInModule& Module()
{
    static PlugInModule module(LibraryFolder());
    return module;
}

// No exception leaves the library: a failing call answers like a refused one.
template <typename F, typename R> R Guarded(F f, R refused)
{
    try {
        return f();
    } catch (...) {
        return refused;
    }
}

} // namespace

extern "C" {

TORVOPP_EXPORT int InitModule(void)
{
    return Guarded([] { return Module().InitModule(); }, 0);
}

TORVOPP_EXPORT int GetFileTypesCount(void)
{
    return Module().Types().Count();
}

TORVOPP_EXPORT const char16_t* GetTypeExtension(int type)
{
    return Module().Types().Extension(type);
}

TORVOPP_EXPORT const char16_t* GetTypeDescription(int type)
{
    return Module().Types().Description(type);
}

TORVOPP_EXPORT const TorvoPPIcon* GetTheAppIcon(int selector)
{
    return Module().Icon(selector);
}

TORVOPP_EXPORT int RecognizeFile(const char16_t* path)
{
    return Guarded([path] { return Module().Types().Recognize(path ? path : u""); }, -1);
}

TORVOPP_EXPORT TorvoPPHandle ProcessFile(const char16_t* path, const TorvoPPHostWindow* host,
                                         const char16_t* hostTitle, const TorvoPPReadyEvent* ready)
{
    return Guarded([&] { return Module().ProcessFile(path, host, hostTitle, ready); }, TorvoPPHandle{0});
}

TORVOPP_EXPORT void ReleasePPWindow(TorvoPPHandle window)
{
    Guarded(
        [window] {
            Module().ReleasePPWindow(window);
            return 0;
        },
        0);
}

TORVOPP_EXPORT void SetPrinterName(const char16_t* name)
{
    Guarded(
        [name] {
            Module().SetPrinterName(name);
            return 0;
        },
        0);
}
}
