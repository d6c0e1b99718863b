#pragma once
// The host's view of the post-processing plug-in's nine exports: the plug-in's own header when the
// tree has it, else the same declarations, so that the host builds either way.
#if __has_include("plugin/include/torvopp.h")
#include "plugin/include/torvopp.h"
#else
#include <cstddef>
#include <cstdint>

extern "C" {
typedef uint64_t TorvoPPHandle;
typedef struct TorvoPPIcon {
    size_t size;
    const unsigned char* png;
} TorvoPPIcon;
typedef struct TorvoPPHostWindow {
    void* context;
    void (*closeNotice)(void* context, TorvoPPHandle window, int result);
} TorvoPPHostWindow;
typedef struct TorvoPPReadyEvent {
    void* context;
    void (*set)(void* context);
} TorvoPPReadyEvent;
enum { TORVOPP_CLOSED = 0, TORVOPP_NOT_LOADED = 1 };
}
#endif

namespace torvo::viewer
{

// The nine exports as the host binds them, in the order it binds them.
struct PlugInEntryPoints {
    int (*initModule)() = nullptr;
    int (*getFileTypesCount)() = nullptr;
    const char16_t* (*getTypeExtension)(int) = nullptr;
    const char16_t* (*getTypeDescription)(int) = nullptr;
    const TorvoPPIcon* (*getTheAppIcon)(int) = nullptr;
    int (*recognizeFile)(const char16_t*) = nullptr;
    void (*releasePPWindow)(TorvoPPHandle) = nullptr;
    TorvoPPHandle (*processFile)(const char16_t*, const TorvoPPHostWindow*, const char16_t*,
                                 const TorvoPPReadyEvent*) = nullptr;
    void (*setPrinterName)(const char16_t*) = nullptr;
};

inline constexpr const char* kPlugInExportNames[9] = {
    "InitModule",    "GetFileTypesCount", "GetTypeExtension", "GetTypeDescription", "GetTheAppIcon",
    "RecognizeFile", "ReleasePPWindow",   "ProcessFile",      "SetPrinterName",
};

} // namespace torvo::viewer
