// A stand-in for the post-processing plug-in, built three ways: complete, without SetPrinterName,
// and with an InitModule that fails. It records every call so that tests see what the host did.
#include "viewer/PlugInInterface.h"

#include <map>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Every exported call appends one entry ending in ";" (for example "init;" or "open <path>
// <title>;"). FakeCalls reads the log and FakeClearCalls empties it. Nothing else resets it, so
// entries pile up across loads until cleared.
std::string calls;
// Maps each handle ProcessFile gave out to a copy of the host window passed with it, so that
// FakeCloseWindow can reach that window's closeNotice later. ReleasePPWindow drops the entry.
std::map<TorvoPPHandle, TorvoPPHostWindow> windows;
// Starts at 1 because ProcessFile returns 0 for a refused file. The first opened file gets 1, the
// next 2, and numbers are not reused after release.
TorvoPPHandle next = 1;
// The index here is the type number that RecognizeFile returns and that GetTypeExtension and
// GetTypeDescription take. The entries are lower case because TypeOf lowers the path's extension
// before it compares.
const char16_t* const kExtensions[] = {u"tfd", u"tth", u"tcr", u"tdl", u"cdl", u"rfd", u"rth", u"rcr"};
const unsigned char kIcon16[] = {1, 16};
const unsigned char kIcon32[] = {1, 32, 32};
// Each icon is paired with its own byte count, taken by sizeof.
const TorvoPPIcon kIcons[] = {{sizeof kIcon16, kIcon16}, {sizeof kIcon32, kIcon32}};

// Keeps only the low byte of each UTF-16 unit, so ASCII text round-trips. A null pointer gives an
// empty string.
std::string Narrow(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s)
        out += static_cast<char>(*s);
    return out;
}

// Takes the text after the last dot in the whole path, lowers it and looks it up. "Rec2.TDL" gives
// "tdl" and so type 3; "notes.txt" and a path without a dot give -1.
int TypeOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return -1;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The count 8 matches the size of kExtensions and the value GetFileTypesCount reports.
    for (int i = 0; i < 8; ++i)
        if (ext == Narrow(kExtensions[i]))
            return i;
    return -1;
}
} // namespace

EXPORT int InitModule()
{
    calls += "init;";
#ifdef FAKE_INIT_FAILS
    // Built with FAKE_INIT_FAILS, the module reports failure after still logging the call.
    return 0;
#else
    return 1;
#endif
}
EXPORT int GetFileTypesCount()
{
    return 8;
}
EXPORT const char16_t* GetTypeExtension(int type)
{
    // Out-of-range types get nullptr. Every valid type shares one description text.
    return type >= 0 && type < 8 ? kExtensions[type] : nullptr;
}
EXPORT const char16_t* GetTypeDescription(int type)
{
    return type >= 0 && type < 8 ? u"Velora Torvo Settings" : nullptr;
}
EXPORT const TorvoPPIcon* GetTheAppIcon(int selector)
{
    // Selector 1 picks the first icon; any other value picks the second.
    return &kIcons[selector == 1 ? 0 : 1];
}
EXPORT int RecognizeFile(const char16_t* path)
{
    return TypeOf(Narrow(path));
}
EXPORT TorvoPPHandle ProcessFile(const char16_t* path, const TorvoPPHostWindow* host, const char16_t* title,
                                 const TorvoPPReadyEvent* ready)
{
    // The call is logged before the check, so a refused path still appears in the log.
    calls += "open " + Narrow(path) + " " + Narrow(title) + ";";
    // An unrecognised path returns 0 without keeping the window or signalling ready.
    if (TypeOf(Narrow(path)) < 0)
        return 0;
    const TorvoPPHandle h = next++;
    // Copies the host window description, so the caller's struct need not outlive the call.
    windows[h] = *host;
    // Readiness is signalled synchronously, before the handle is even returned.
    ready->set(ready->context);
    return h;
}
EXPORT void ReleasePPWindow(TorvoPPHandle window)
{
    // An unknown handle is logged too, and erasing it changes nothing.
    calls += "release " + std::to_string(window) + ";";
    windows.erase(window);
}
#ifndef FAKE_NO_SET_PRINTER
// Left out when FAKE_NO_SET_PRINTER is defined, so the host meets a module without this export.
EXPORT void SetPrinterName(const char16_t* name)
{
    calls += "printer " + Narrow(name) + ";";
}
#endif

// Test hooks.
EXPORT const char* FakeCalls()
{
    // The pointer stays valid only until the log next changes.
    return calls.c_str();
}
EXPORT void FakeClearCalls()
{
    calls.clear();
}
// The window's close notice, as the plug-in delivers it from the event loop.
EXPORT void FakeCloseWindow(TorvoPPHandle window, int result)
{
    // An unknown or released handle does nothing. The entry is not erased, so closing twice calls
    // closeNotice twice.
    const auto it = windows.find(window);
    if (it != windows.end())
        it->second.closeNotice(it->second.context, window, result);
}
