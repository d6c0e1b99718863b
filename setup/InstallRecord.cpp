/*
 * Reads and writes the install record's "Key=value" text. A table ties each single-valued key to
 * its InstallRecord member through a pointer-to-member, so parsing and formatting walk the same
 * list, while the three repeated keys are handled apart. Parsing fills a scratch record and moves
 * it into the caller's only when every line and the required fields pass, so a refused record
 * leaves the caller with an empty one. Formatting writes the table's keys in table order, then the
 * Folder, CreatedFolder and UninstallCommand lines in their vectors' order.
 */
#include "setup/InstallRecord.h"

#include "setup/TextFile.h"

namespace torvo::setup
{

namespace
{

// Any byte below 0x20 (tab, CR and LF included) or DEL counts; bytes from 0x80 up pass, so UTF-8
// text is kept.
bool HasControl(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Only a leading '/' is checked: "/a/../b" passes, and an empty text never does.
bool IsFullPath(std::string_view text)
{
    return !text.empty() && text.front() == '/';
}

// `path` marks the fields that, when not empty, must hold full paths.
struct Field {
    std::string_view key;
    std::string InstallRecord::*text;
    bool path;
};

// Each key appears once, so at most one entry can match a key when parsing; this order is the
// order the record is written in.
constexpr Field kFields[] = {
    {"ApplicationName", &InstallRecord::ApplicationName, false},
    {"AppToUninstall", &InstallRecord::AppToUninstall, false},
    {"DisplayName", &InstallRecord::DisplayName, false},
    {"TargetFolder", &InstallRecord::TargetFolder, true},
    {"SystemFolder", &InstallRecord::SystemFolder, true},
    {"WindowsFolder", &InstallRecord::WindowsFolder, true},
    {"SystemRoot", &InstallRecord::SystemRoot, true},
    {"Scope", &InstallRecord::Scope, false},
};

constexpr std::string_view kFolder = "Folder";
constexpr std::string_view kCreatedFolder = "CreatedFolder";
constexpr std::string_view kCommand = "UninstallCommand";

} // namespace

InstallRecordResult ParseInstallRecord(std::string_view bytes, InstallRecord& record)
{
    // Cleared first, so that every refused record leaves the output empty rather than half filled.
    record = InstallRecord();
    InstallRecord read;
    InstallRecordResult result;
    ForEachLine(bytes, [&](std::string_view line, int number) {
        const LineRefusal refuse{result, number};
        if (line.empty())
            return true;
        if (HasControl(line))
            return refuse("control character");
        // The first '=' splits the line, so a value may hold '=' itself: "DisplayName=a=b" gives
        // the value "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return refuse("line without \"=\"");
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        // Repeated keys append in file order; a single-valued key given twice keeps its last
        // value, since each one overwrites.
        if (key == kFolder || key == kCreatedFolder) {
            if (!IsFullPath(value))
                return refuse("folder \"" + value + "\" is not a full path");
            (key == kFolder ? read.Folders : read.CreatedFolders).push_back(value);
            return true;
        }
        if (key == kCommand) {
            if (value.empty())
                return refuse("empty argument of the uninstall command");
            read.UninstallCommand.push_back(value);
            return true;
        }
        const Field* field = nullptr;
        for (const Field& f : kFields)
            if (f.key == key)
                field = &f;
        if (!field)
            return refuse("unknown key \"" + std::string(key) + "\"");
        // An empty path field such as SystemFolder is accepted here; TargetFolder is checked again
        // as required once all lines are read.
        if (field->path && !value.empty() && !IsFullPath(value))
            return refuse("folder \"" + value + "\" is not a full path");
        read.*(field->text) = value;
        return true;
    });
    if (!result.ok)
        return result;
    if (read.ApplicationName.empty() || !IsFullPath(read.TargetFolder) || read.UninstallCommand.empty())
        return {false, 0, "the record lacks its ApplicationName, TargetFolder or UninstallCommand"};
    // A relative program is refused, e.g. "uninstall --record x", so the command never depends on
    // the search path.
    if (!IsFullPath(read.UninstallCommand.front()))
        return {false, 0, "the uninstall command does not name its program by a full path"};
    record = std::move(read);
    return {};
}

InstallRecordResult ReadInstallRecordFile(const std::string& path, InstallRecord& record)
{
    record = InstallRecord();
    const FileText text = ReadWholeFile(path);
    if (text.status != FileText::Read)
        return {false, 0, text.error};
    return ParseInstallRecord(text.bytes, record);
}

std::string FormatInstallRecord(const InstallRecord& record)
{
    std::string out;
    // One value with a control character spoils the whole text, since a line break inside a value
    // would be read back as a line of its own.
    bool writable = true;
    const auto add = [&](std::string_view key, const std::string& value) {
        if (HasControl(value))
            writable = false;
        out += std::string(key) + "=" + value + "\n";
    };
    for (const Field& f : kFields)
        add(f.key, record.*(f.text));
    for (const std::string& folder : record.Folders)
        add(kFolder, folder);
    for (const std::string& folder : record.CreatedFolders)
        add(kCreatedFolder, folder);
    for (const std::string& argument : record.UninstallCommand)
        add(kCommand, argument);
    // The empty string is the failure signal: a writable record always gives at least the table's
    // eight lines.
    return writable ? out : std::string();
}

} // namespace torvo::setup
