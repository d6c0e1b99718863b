#pragma once
// The host's view of the post-processing plug-in's nine exports, declared by the plug-in's own header.
#include "plugin/include/torvopp.h"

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
