#pragma once
// The data-logger archives that the export writes and the post-processing plug-in reads: a ZIP
// archive of a logger's index and data file at its root, each compressed at level 5 and encrypted
// with traditional PKWARE encryption under the kind's password.
#include "link/MeasuringFamily.h"

#include <string>
#include <vector>

namespace torvo
{
class ISettingsStore;
}

namespace LoggerArchive
{
// Settings of the two passwords (group, names). Their defaults are the values every archive so
// far was written with, so older archives stay readable. A password is never logged or shown.
constexpr const char* kSettingsGroup = "DataLogger";
// Of the thickness logger, or else the corrosion one.
const char* PasswordSettingName(MeasuringFamily kind);
std::string DefaultPassword(MeasuringFamily kind);
// The kind's password from `store`, in the ANSI code page; the default when unset.
std::string Password(const torvo::ISettingsStore& store, MeasuringFamily kind);
// "tdl" for thickness, "cdl" for corrosion.
const char* Extension(MeasuringFamily kind);

// Writes a new archive at `archivePath` holding `files` under their base names. 1 on success;
// 0 with a reason in `error` (never the password), and no archive left behind.
int Write(const std::string& archivePath, const std::vector<std::string>& files, const std::string& password,
          std::string* error);

// Puts the finished file `source` at `target`, replacing what is there, flushed to disk (see
// MoveFileReplacing), so that `target` never holds a partial file, also after a power cut. 1 on
// success; 0 with a reason, `target` untouched.
int PlaceFile(const std::string& source, const std::string& target, std::string* error);
} // namespace LoggerArchive
