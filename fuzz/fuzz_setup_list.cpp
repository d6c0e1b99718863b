// The installer's install list and setup log: any bytes are read or refused without reading
// outside them, and whatever is accepted names only files that stay inside their folder.
#include "setup/SafePath.h"
#include "setup/SetupListReader.h"
#include "setup/SetupLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    torvo::setup::InstallList list;
    torvo::setup::SetupListOptions options;
    // The program-files folder is supplied as a fixed "/opt".
    options.programFilesFolder = [] { return std::string("/opt"); };
    const torvo::setup::SetupListResult r = torvo::setup::ReadSetupList(bytes, list, options);
    // Status must be -1, 0 or 1, with error text present exactly when status is not 1.
    if (r.status < -1 || r.status > 1 || (r.status != 1) == r.error.empty())
        __builtin_trap();
    // Each accepted file needs a destination type from 0 to 2, a plain file name and a relative
    // target name; the checks return empty text on success.
    for (const torvo::setup::InstallFile& f : list.Files) {
        if (f.DestinationType < 0 || f.DestinationType > 2)
            __builtin_trap();
        if (!torvo::setup::CheckPlainName(f.FileName).empty() ||
            !torvo::setup::CheckRelativeName(f.TargetName).empty())
            __builtin_trap();
    }
    // Each icon needs a plain description and a program that FindIconEntry finds in the list.
    for (const torvo::setup::CIconEntry& icon : list.Icons)
        if (!torvo::setup::CheckPlainName(icon.description).empty() ||
            list.FindIconEntry(icon.program) == nullptr)
            __builtin_trap();

    torvo::setup::SetupLog log;
    // The same bytes are read as a setup log: on success entries of type below 3 need relative
    // names, on failure there must be error text and no entries.
    const torvo::setup::SetupLogResult l = torvo::setup::ParseSetupLog(bytes, log);
    if (l.ok) {
        for (const torvo::setup::SetupLogEntry& e : log.entries)
            if (e.type < 3 && !torvo::setup::CheckRelativeName(e.name).empty())
                __builtin_trap();
    } else if (l.error.empty() || !log.entries.empty()) {
        __builtin_trap();
    }
    return 0;
}
