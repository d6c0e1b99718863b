#pragma once
// Linux files carry no version resource, so the installer ships a manifest beside its files and
// keeps one in the target folder: one line per file, "name=a.b.c.d" (four numbers, 0 to 65535).
// The four numbers make the 64-bit file version: a and b the high 32 bits, c and d the low ones.
#include "setup/TextFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace torvo::setup
{

std::optional<uint64_t> ParseFileVersion(std::string_view text);
std::string FormatFileVersion(uint64_t version);

// A source is copied over an existing destination unless both carry a version and the source's is
// not greater (high 32 bits first, then the low 32 bits, both unsigned; equal is not copied).
bool SourceIsNewer(uint64_t source, uint64_t destination);

using VersionManifestResult = TextFileResult;

class VersionManifest
{
  public:
    // Replaces the contents. A malformed line refuses the whole manifest and leaves it empty:
    // a version read wrongly could keep an old file in place.
    VersionManifestResult Parse(std::string_view bytes);
    // A missing file is an empty manifest, not a failure.
    VersionManifestResult ReadFile(const std::string& path);
    std::string Format() const;

    std::optional<uint64_t> Find(std::string_view name) const;
    void Set(const std::string& name, uint64_t version) { m_versions[name] = version; }
    void Remove(const std::string& name) { m_versions.erase(name); }
    bool Empty() const { return m_versions.empty(); }

  private:
    std::map<std::string, uint64_t> m_versions;
};

} // namespace torvo::setup
