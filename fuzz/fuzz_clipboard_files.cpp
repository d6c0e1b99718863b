// The file lists that other programs put on the clipboard (uri-list and gnome-copied-files): any
// bytes give absolute local paths without a NUL, and the lists we write read back the same.
#include "viewer/ClipboardFileList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace torvo::viewer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto check = [](const std::vector<std::string>& paths) {
        for (const std::string& p : paths) {
            if (p.empty() || p.front() != '/' || p.find('\0') != std::string::npos)
                __builtin_trap();
        }
        if (ParseUriList(UriList(paths)) != paths)
            __builtin_trap();
        const auto back = ParseGnomeCopiedFiles(GnomeCopiedFiles(paths, true));
        if (!back || !back->cut || back->paths != paths)
            __builtin_trap();
    };
    check(ParseUriList(text));
    if (const auto list = ParseGnomeCopiedFiles(text))
        check(list->paths);
    return 0;
}
