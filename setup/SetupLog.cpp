/*
 * Builds and parses the lines of the setup log. The line builders compose each line's text without
 * its line end. ParseSetupLog fills a local SetupLog and moves it into the caller's only after
 * every line has passed. A refused log therefore leaves the caller's log empty.
 */
#include "setup/SetupLog.h"

#include "setup/Latin1.h"
#include "setup/SafePath.h"
#include "setup/TextFile.h"

namespace torvo::setup
{

namespace
{

constexpr std::string_view kTitle = "Title=";
constexpr std::string_view kExe = "Exe=";

SetupLogResult Refuse(int line, std::string error)
{
    return {false, line, line ? "line " + std::to_string(line) + ": " + error : error};
}

} // namespace

std::string SetupLogTitleLine(std::string_view title)
{
    return std::string(kTitle) + std::string(title);
}

std::string SetupLogExeLine(std::string_view exeName)
{
    return std::string(kExe) + std::string(exeName);
}

std::string SetupLogFileLine(int destinationType, bool shared, std::string_view targetName)
{
    return std::to_string(destinationType) + "," + (shared ? "1" : "0") + "," + std::string(targetName);
}

std::string SetupLogShortcutLine(std::string_view path)
{
    return std::to_string(kShortcutEntry) + "," + std::string(path);
}

SetupLogResult ParseSetupLog(std::string_view bytes, SetupLog& log)
{
    log = SetupLog();
    SetupLog read;
    // Every line must end with "\n"; for example, "Title=A\r\nExe=B" is refused. Empty input
    // passes this check but is refused at the end, since no line was counted.
    if (!bytes.empty() && bytes.back() != '\n')
        return Refuse(0, "the log ends inside a line (truncated)");
    int number = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        std::string_view raw = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        // A CR before the LF is dropped, so LF and CR LF line ends are both read.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        const std::string line = Latin1ToUtf8(raw);
        if (number == 1) {
            // rfind at position 0 tests only for the prefix, so "Title=" alone gives an empty
            // title.
            if (line.rfind(kTitle, 0) != 0)
                return Refuse(number, "expected the \"Title=\" line");
            read.title = line.substr(kTitle.size());
            continue;
        }
        if (number == 2) {
            if (line.rfind(kExe, 0) != 0)
                return Refuse(number, "expected the \"Exe=\" line");
            read.exeName = line.substr(kExe.size());
            continue;
        }
        // Every entry starts with a type digit from 0 to 3 followed by a comma.
        if (line.size() < 2 || line[0] < '0' || line[0] > '3' || line[1] != ',')
            return Refuse(number, "unknown entry \"" + line + "\"");
        SetupLogEntry entry;
        entry.type = line[0] - '0';
        if (entry.type == kShortcutEntry) {
            entry.name = line.substr(2);
            // A shortcut is named by its full path; it still may not climb out of where it points.
            if (entry.name.empty() || (entry.name[0] != '/' && entry.name[0] != '\\' &&
                                       !(entry.name.size() > 2 && entry.name[1] == ':')))
                return Refuse(number, "shortcut path \"" + entry.name + "\" is not a full path");
            // Strips the root before the name check. For example, "C:\Menu\a.lnk" gives
            // "Menu\a.lnk", and "/usr/x/../../etc" gives "usr/x/../../etc", which is refused for
            // its "..".
            const bool drive = entry.name.size() > 2 && entry.name[1] == ':';
            if (const std::string why = CheckRelativeName(std::string_view(entry.name).substr(drive ? 3 : 1));
                !why.empty())
                return Refuse(number, why);
        } else {
            // For example, "0,1,bin/torvo" gives type 0, shared, and the name "bin/torvo", which
            // must pass CheckRelativeName.
            if (line.size() < 4 || (line[2] != '0' && line[2] != '1') || line[3] != ',')
                return Refuse(number, "file entry \"" + line + "\" without its shared mark");
            entry.shared = line[2] == '1';
            entry.name = line.substr(4);
            if (const std::string why = CheckRelativeName(entry.name); !why.empty())
                return Refuse(number, why);
        }
        read.entries.push_back(std::move(entry));
    }
    // A log holding only its title line is refused as well.
    if (number < 2)
        return Refuse(0, "the log lacks its \"Title=\" and \"Exe=\" lines (truncated)");
    log = std::move(read);
    return {true, 0, {}};
}

SetupLogResult ReadSetupLogFile(const std::string& path, SetupLog& log)
{
    log = SetupLog();
    const FileText text = ReadWholeFile(path);
    if (text.status != FileText::Read)
        return Refuse(0, text.error);
    return ParseSetupLog(text.bytes, log);
}

} // namespace torvo::setup
