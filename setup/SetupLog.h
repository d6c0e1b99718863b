#pragma once
// The record an install leaves in its target folder, so that the uninstaller can remove what was
// installed: single-byte text, lines ended by CR LF.
//   Title=<title>
//   Exe=<main program>
//   <0|1|2>,<0|1 shared>,<installed name>   a file in the target, System or Windows folder
//   3,<full path>                           a shortcut file
#include <string>
#include <string_view>
#include <vector>

namespace torvo::setup
{

inline constexpr int kShortcutEntry = 3;

struct SetupLogEntry {
    int type = 0;        // 0, 1, 2: folder of an installed file; 3: a shortcut
    bool shared = false; // files only
    std::string name;    // installed name (types 0 to 2) or full path (type 3), UTF-8
};

struct SetupLog {
    std::string title;
    std::string exeName;
    std::vector<SetupLogEntry> entries;
};

// The text of one line without its CR LF (UTF-8).
std::string SetupLogTitleLine(std::string_view title);
std::string SetupLogExeLine(std::string_view exeName);
std::string SetupLogFileLine(int destinationType, bool shared, std::string_view targetName);
std::string SetupLogShortcutLine(std::string_view path);

struct SetupLogResult {
    bool ok = false;
    int line = 0;      // the refused line, from 1; 0 for the file as a whole
    std::string error; // why the log is refused
};

// Reads a whole log. A log whose header lines are missing, that ends inside a line, or that holds
// a line of unknown form or an unsafe name is refused as a whole: removing part of an install from
// a damaged record could remove the wrong files.
SetupLogResult ParseSetupLog(std::string_view bytes, SetupLog& log);
SetupLogResult ReadSetupLogFile(const std::string& path, SetupLog& log);

} // namespace torvo::setup
