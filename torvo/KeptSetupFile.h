#pragma once
// The file on the PC that holds a set-up waiting for its instrument between two runs: written
// whole under a temporary name and renamed, so that an interrupted write leaves the earlier file.
#include <cstdint>
#include <string>
#include <vector>

namespace torvo
{

// The file's bytes; false with `error` set when it is missing, not a regular file, too large
// for a kept set-up or unreadable.
bool ReadKeptSetupFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Creates the folder when missing (owner only) and replaces the file with `bytes`.
bool WriteKeptSetupFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
void RemoveKeptSetupFile(const std::string& path);
// Moves the file at `path` into `folder` (created when missing, owner only) as
// "<name>.<date>-<time>.kept", never over a file there; `moved` is its new path. False with `error`
// set when it could not be moved; the file is then left where it was.
bool SetKeptSetupFileAside(const std::string& path, const std::string& folder, const std::string& name,
                           std::string& moved, std::string& error);

} // namespace torvo
