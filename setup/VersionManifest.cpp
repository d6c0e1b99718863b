/*
 * Turns file versions between the text a.b.c.d and a 64-bit number, compares them, and keeps the
 * manifest as a map from plain file name to version. Parse and ReadFile fill the map all or
 * nothing, Find, Set and Remove work on it, and Format writes it back sorted by name.
 */
#include "setup/VersionManifest.h"

#include "setup/Latin1.h"
#include "setup/SafePath.h"
#include "setup/TextFile.h"

namespace torvo::setup
{

std::optional<uint64_t> ParseFileVersion(std::string_view text)
{
    uint64_t version = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return std::nullopt;
            text.remove_prefix(1);
        }
        uint32_t value = 0;
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[digits] - '0');
            // Checked after each digit, so the 32-bit value never overflows and each part fits in
            // 16 bits; leading zeros are accepted.
            if (value > 0xFFFF)
                return std::nullopt;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        text.remove_prefix(digits);
        version = (version << 16) | value;
    }
    if (!text.empty())
        return std::nullopt;
    return version;
}

std::string FormatFileVersion(uint64_t version)
{
    std::string out;
    // Takes the four 16-bit fields from the top down, so parsing the result gives the same number;
    // leading zeros are not kept.
    for (int shift = 48; shift >= 0; shift -= 16) {
        if (shift != 48)
            out += '.';
        out += std::to_string((version >> shift) & 0xFFFF);
    }
    return out;
}

bool SourceIsNewer(uint64_t source, uint64_t destination)
{
    const auto high = [](uint64_t v) { return static_cast<uint32_t>(v >> 32); };
    const auto low = [](uint64_t v) { return static_cast<uint32_t>(v); };
    if (high(source) != high(destination))
        return high(source) > high(destination);
    return low(source) > low(destination);
}

VersionManifestResult VersionManifest::Parse(std::string_view bytes)
{
    m_versions.clear();
    std::map<std::string, uint64_t> read;
    VersionManifestResult result;
    ForEachLine(bytes, [&](std::string_view raw, int number) {
        const std::string_view line = TrimBlanks(raw);
        // Blanks around a line are trimmed first; a '#' line is a comment, and Format does not
        // keep it.
        if (line.empty() || line.front() == '#')
            return true;
        const LineRefusal refuse{result, number};
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return refuse("line without \"=\"");
        const std::string name(TrimBlanks(line.substr(0, eq)));
        if (const std::string why = CheckPlainName(name); !why.empty())
            return refuse(why);
        const std::optional<uint64_t> version = ParseFileVersion(TrimBlanks(line.substr(eq + 1)));
        if (!version)
            return refuse("version of \"" + name + "\" is not four numbers a.b.c.d up to 65535");
        // A name given twice keeps its last version.
        read[name] = *version;
        return true;
    });
    if (result.ok)
        m_versions = std::move(read);
    return result;
}

VersionManifestResult VersionManifest::ReadFile(const std::string& path)
{
    m_versions.clear();
    const FileText text = ReadWholeFile(path);
    if (text.status == FileText::Failed)
        return {false, 0, text.error};
    return Parse(text.bytes);
}

std::string VersionManifest::Format() const
{
    std::string out;
    for (const auto& [name, version] : m_versions)
        out += name + "=" + FormatFileVersion(version) + "\n";
    return out;
}

std::optional<uint64_t> VersionManifest::Find(std::string_view name) const
{
    const auto it = m_versions.find(std::string(name));
    if (it == m_versions.end())
        return std::nullopt;
    return it->second;
}

} // namespace torvo::setup
