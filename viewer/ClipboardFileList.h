#pragma once
// The file lists that Linux desktops put on the clipboard: `text/uri-list` (one URL a line, "#"
// lines are comments) and `x-special/gnome-copied-files` ("copy" or "cut", then the URLs). Only
// local `file://` URLs with an absolute path are taken; anything else is left out, so a list from
// another program can never name a remote file or smuggle a NUL into a path.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvo::viewer
{

struct ClipboardFileList {
    std::vector<std::string> paths; // absolute local paths, UTF-8 bytes as the URL carried them
    bool cut = false;
};

// "file://" + the path with every byte outside the unreserved set and '/' percent-encoded.
std::string FileUrl(std::string_view path);
// The local path of a `file://` URL (empty host or "localhost"), or nothing.
std::optional<std::string> PathOfFileUrl(std::string_view url);

// The uri-list of `paths`, each line ended by CR LF.
std::string UriList(const std::vector<std::string>& paths);
// "copy" or "cut", then one URL a line (no line end after the last).
std::string GnomeCopiedFiles(const std::vector<std::string>& paths, bool cut);

// The local files of a uri-list; other lines are skipped.
std::vector<std::string> ParseUriList(std::string_view text);
// A gnome-copied-files text: nothing unless its first line is "copy" or "cut".
std::optional<ClipboardFileList> ParseGnomeCopiedFiles(std::string_view text);

} // namespace torvo::viewer
