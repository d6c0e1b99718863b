// The installer's install records, version manifests and shared-file counts: any bytes are read or refused
// without reading outside them; what is accepted writes back to the same text and names its uninstaller and
// folders by full paths.
#include "setup/InstallRecord.h"
#include "setup/SharedFileCounts.h"
#include "setup/VersionManifest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    torvo::setup::InstallRecord record;
    const torvo::setup::InstallRecordResult r = torvo::setup::ParseInstallRecord(bytes, record);
    // An accepted result must carry no error text and a refused one must carry some, so a mismatch
    // either way traps.
    if (r.ok != r.error.empty())
        __builtin_trap();
    if (r.ok) {
        // The uninstall command's first word and every listed folder must start with '/', so an
        // accepted record never names them by relative paths.
        if (record.UninstallCommand.empty() || record.UninstallCommand.front().front() != '/')
            __builtin_trap();
        for (const std::string& folder : record.Folders)
            if (folder.empty() || folder.front() != '/')
                __builtin_trap();
        torvo::setup::InstallRecord again;
        const std::string text = torvo::setup::FormatInstallRecord(record);
        // Formatting the re-parsed record must give the same text, so format then parse then
        // format settles after one pass.
        if (!torvo::setup::ParseInstallRecord(text, again).ok ||
            torvo::setup::FormatInstallRecord(again) != text)
            __builtin_trap();
    }

    torvo::setup::VersionManifest manifest;
    const torvo::setup::VersionManifestResult m = manifest.Parse(bytes);
    // A refused manifest must also be left empty, so a failed parse keeps no half-read entries.
    if (m.ok != m.error.empty() || (!m.ok && !manifest.Empty()))
        __builtin_trap();
    if (m.ok) {
        torvo::setup::VersionManifest again;
        const std::string text = manifest.Format();
        if (!again.Parse(text).ok || again.Format() != text)
            __builtin_trap();
    }

    torvo::setup::SharedFileCounts counts;
    const torvo::setup::SharedFileCountsResult c = counts.Parse(bytes);
    // Here emptiness after a refusal is checked through Format returning an empty string.
    if (c.ok != c.error.empty() || (!c.ok && !counts.Format().empty()))
        __builtin_trap();
    if (c.ok) {
        torvo::setup::SharedFileCounts again;
        const std::string text = counts.Format();
        if (!again.Parse(text).ok || again.Format() != text)
            __builtin_trap();
    }
    return 0;
}
