#pragma once
// File operations of the install and the uninstall. A file is never written in place: it is
// written to a temporary file beside its destination and renamed over it, so that a program in use
// keeps running from its old copy and a failure leaves the old file whole. No operation follows a
// link met at the place it writes or removes.
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace torvo::setup
{

// Each returns an empty text on success, else why it failed.
std::string WriteFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                                mode_t mode);
std::string CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& destination,
                               mode_t mode);

// The folder, created with its missing parents; refused when its last part is a link, or when it
// or a folder on the way to it may be changed by another user (CheckTrustedPath). The folders it
// made, outermost first, are appended to `created`.
std::string MakeFolder(const std::filesystem::path& folder, std::vector<std::string>* created = nullptr);

// The folders MakeFolder would have to make for `folder`, innermost first; empty with `error` set
// when a part cannot be looked at.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder, std::string* error);

// Removes the folders an install made, innermost first, as far as they are empty.
void RemoveCreatedFolders(std::vector<std::string> folders);

// Whether `name` is a temporary file of ours left by a writer that was cut off (".NAME.new-XXXXXX").
bool IsLeftoverName(std::string_view name);

// Removes such leftovers from `folder`; with `whole` set also below it, together with the folders
// that are then empty. Links are removed, never followed; other files stay.
void RemoveLeftovers(const std::filesystem::path& folder, bool whole);

struct Destination {
    std::filesystem::path path;
    std::string error; // empty when `path` may be written
};

// `folder` / `name` for a file about to be written: the name is checked (CheckRelativeName), its
// folders below `folder` are created, and none of them may be a link or a file, or another user's.
Destination PrepareDestination(const std::filesystem::path& folder, std::string_view name);

// `folder` / `name` for a file about to be removed: refused when a folder part below `folder` is
// a link or another user's, or the name climbs out. The file itself may be a link (it is removed, not
// followed).
Destination LocateInside(const std::filesystem::path& folder, std::string_view name);

// Removes a file or link (never a folder); a missing one is not a failure.
std::string RemoveFile(const std::filesystem::path& path);

// Removes `folder` and then its parents while they are empty, stopping below `stop`.
void RemoveEmptyFolders(std::filesystem::path folder, const std::filesystem::path& stop);

// Whether the file may be trusted as a record of what to remove: a plain file (not a link) owned
// by the running user and writable by no one else, by its mode or its access list. Empty when it
// may, else why not.
std::string CheckTrustedFile(const std::filesystem::path& path);

// The file's permission bits, with set-id bits dropped; 0644 when it cannot be read.
mode_t PlainMode(const std::filesystem::path& path);

} // namespace torvo::setup
