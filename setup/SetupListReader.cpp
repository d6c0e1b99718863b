/*
 * Parses the install list line by line into an InstallList. ReadSetupList passes each
 * blank-trimmed line to a Reader, which tracks the current section from "[...]" headers. The
 * Reader hands [Global] lines to key handlers and [Files] lines to the six-field parser. Each
 * handler returns either nothing, to go on, or a Stop. ReadSetupList turns the first Stop into the
 * result's line and error, and a Stop marked unsafe also empties the list and gives status -1.
 * Lines before any header or in other sections are skipped.
 */
#include "setup/SetupListReader.h"

#include "setup/Latin1.h"
#include "setup/SafePath.h"
#include "setup/TextFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace torvo::setup
{

namespace
{

constexpr std::string_view kProgramFiles = "$(ProgramFiles)";

// None holds until the first header; Other stands for any unknown section, whose lines are
// skipped.
enum class Section { None, Global, Files, Other };

// A line ends the reading with this message.
struct Stop {
    std::string error;
    // Set when a refused name could lead outside its folder; ReadSetupList then empties the whole
    // list instead of keeping the lines read before.
    bool unsafe = false;
};

// Decimal integer from the leading digits (optional sign); nullopt when it does not fit an int.
std::optional<long> LeadingDecimal(std::string_view text)
{
    // Reading stops at the first non-digit, so "12abc" gives 12, and an empty text or a lone sign
    // gives 0. The bound is checked after each digit, so "2147483648" gives nullopt, and so does
    // its negative.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF)
            return std::nullopt;
    }
    return negative ? -value : value;
}

// Hexadecimal from the leading digits after an optional "0x"; saturates at the 32-bit maximum.
uint32_t LeadingHex(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // A 64-bit accumulator shows the overflow before truncation. For example, "1FFFFFFFF"
    // saturates to 0xFFFFFFFF, while "" or "0x" gives 0.
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

std::string Lower(std::string_view latin1)
{
    std::string out(latin1);
    for (char& ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        // Lowers ASCII capitals and single-byte capitals from 0xC0 to 0xDE by adding 0x20, leaving
        // 0xD7 as it is. For example, 0xC4 becomes 0xE4. This works on the single-byte text before
        // it is turned into UTF-8.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
    }
    return out;
}

class Reader
{
  public:
    Reader(InstallList& list, const SetupListOptions& options) : m_list(list), m_options(options) {}

    // nullopt: go on with the next line.
    std::optional<Stop> Line(std::string_view line)
    {
        // Empty lines and "//" comments are skipped in every section, even before the first
        // header.
        if (line.empty() || line.substr(0, 2) == "//")
            return std::nullopt;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            if (close == std::string_view::npos)
                return Stop{"section header without \"]\""};
            // Text after "]" is ignored and the name is compared with its case, so "[global]"
            // counts as Other and its lines are skipped.
            const std::string_view name = line.substr(1, close - 1);
            m_section = name == "Global"  ? Section::Global
                        : name == "Files" ? Section::Files
                                          : Section::Other;
            return std::nullopt;
        }
        switch (m_section) {
        case Section::Global:
            return GlobalLine(line);
        case Section::Files:
            return FilesLine(line);
        default:
            return std::nullopt;
        }
    }

  private:
    std::optional<Stop> GlobalLine(std::string_view line)
    {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return Stop{"line without \"=\""};
        // Only the key is lowered, so "TITLE" matches "title" while the value keeps its case.
        // Unknown keys pass without effect. A repeated key overwrites the earlier value, except
        // "uninstall" and "icon", which collect every value.
        const std::string key = Lower(TrimBlanks(line.substr(0, eq)));
        const std::string_view value = TrimBlanks(line.substr(eq + 1));
        if (key.empty())
            return Stop{"line without a key"};
        if (value.empty())
            return Stop{"key \"" + Latin1ToUtf8(key) + "\" without a value"};
        if (key == "title")
            m_list.Title = Latin1ToUtf8(value);
        else if (key == "uninstall")
            m_list.UninstallNames.push_back(Latin1ToUtf8(value));
        else if (key == "target")
            m_list.TargetFolder = Target(value);
        else if (key == "exename")
            m_list.ExeName = Latin1ToUtf8(value);
        else if (key == "group")
            return Group(value);
        else if (key == "autostart")
            m_list.Autostart = value == "1";
        else if (key == "icon")
            return Icon(value);
        return std::nullopt;
    }

    std::string Target(std::string_view value) const
    {
        // The prefix is matched with its case, and the function is called only when it is present.
        // For example, "$(ProgramFiles)/Torvo" with the folder "/opt" gives "/opt/Torvo": the rest
        // is appended as written, so it brings its own separator.
        if (value.substr(0, kProgramFiles.size()) != kProgramFiles || !m_options.programFilesFolder)
            return Latin1ToUtf8(value);
        return m_options.programFilesFolder() + Latin1ToUtf8(value.substr(kProgramFiles.size()));
    }

    std::optional<Stop> Group(std::string_view value)
    {
        const std::string group = Latin1ToUtf8(value);
        if (const std::string why = CheckRelativeName(group); !why.empty())
            return Stop{"shortcut group refused: " + why, true};
        m_list.Group = group;
        return std::nullopt;
    }

    std::optional<Stop> Icon(std::string_view value)
    {
        // The program name has at least five characters and a description must follow.
        const size_t comma = value.find(',');
        // A malformed icon value is skipped, not stopped at. For example, "abc,Menu" (comma at
        // index 3) or "torvo," is ignored, while "TorvoX,Torvo X" gives the program "torvox". The
        // description must pass CheckPlainName, or the whole list is refused.
        if (comma == std::string_view::npos || comma < 5 || comma + 1 >= value.size())
            return std::nullopt;
        CIconEntry entry;
        entry.program = Latin1ToUtf8(Lower(value.substr(0, comma)));
        entry.description = Latin1ToUtf8(value.substr(comma + 1));
        if (const std::string why = CheckPlainName(entry.description); !why.empty())
            return Stop{"shortcut refused: " + why, true};
        m_list.Icons.push_back(std::move(entry));
        return std::nullopt;
    }

    std::optional<Stop> FilesLine(std::string_view line)
    {
        // Only the first five commas split the line; the sixth field keeps any further commas, and
        // LeadingHex reads only its leading digits.
        std::string_view fields[6];
        size_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const size_t comma = line.find(',', start);
            if (comma == std::string_view::npos)
                return Stop{"file line with fewer than six fields"};
            fields[i] = line.substr(start, comma - start);
            start = comma + 1;
        }
        fields[5] = line.substr(start);

        InstallFile file;
        file.FileName = Latin1ToUtf8(TrimBlanks(fields[0]));
        // A blank target name counts as none: it would otherwise name the folder itself.
        const std::string_view target = TrimBlanks(fields[1]);
        file.TargetName = target.empty() ? file.FileName : Latin1ToUtf8(target);
        const std::optional<long> type = LeadingDecimal(TrimBlanks(fields[2]));
        // A malformed type stops the reading with status 0 before the name checks run, so such a
        // line is never refused as unsafe.
        if (!type || *type < kTargetFolder || *type > kWindowsFolder)
            return Stop{"destination type \"" + Latin1ToUtf8(TrimBlanks(fields[2])) + "\" is not 0, 1 or 2"};
        file.DestinationType = static_cast<int>(*type);
        // Only the exact text "1" sets either flag; "yes" or "2" count as false.
        file.SharingFlag = TrimBlanks(fields[3]) == "1";
        file.ExcludeFromUninstall = TrimBlanks(fields[4]) == "1";
        file.FileVersion = LeadingHex(TrimBlanks(fields[5]));

        if (const std::string why = CheckPlainName(file.FileName); !why.empty())
            return Stop{"archive member refused: " + why, true};
        if (const std::string why = CheckRelativeName(file.TargetName); !why.empty())
            return Stop{"installed name refused: " + why, true};
        m_list.Files.push_back(std::move(file));
        return std::nullopt;
    }

    InstallList& m_list;
    const SetupListOptions& m_options;
    Section m_section = Section::None;
};

} // namespace

SetupListResult ReadSetupList(std::string_view bytes, InstallList& list, const SetupListOptions& options)
{
    // Reset first, so nothing from an earlier read survives, even for empty input.
    list = InstallList();
    Reader reader(list, options);
    SetupListResult result;
    ForEachLine(bytes, [&](std::string_view line, int number) {
        const std::optional<Stop> stop = reader.Line(TrimBlanks(line));
        if (!stop)
            return true;
        result.line = number;
        result.error = "line " + std::to_string(number) + ": " + stop->error;
        // Status stays 1 unless a Stop arrives: 0 keeps the lines before it, -1 clears them.
        result.status = stop->unsafe ? -1 : 0;
        if (stop->unsafe)
            list = InstallList();
        return false;
    });
    return result;
}

SetupListResult ReadSetupListFile(const std::string& path, InstallList& list, const SetupListOptions& options)
{
    list = InstallList();
    const FileText text = ReadWholeFile(path);
    if (text.status != FileText::Read)
        return {-1, 0, text.error};
    return ReadSetupList(text.bytes, list, options);
}

} // namespace torvo::setup
