#pragma once
// Where a write that replaces a file keeps the new content until it is whole: a hidden file in the
// destination's folder (so that the rename is atomic), named after the destination (so that a file
// left by a write that was cut off says what it was).
#include <string>
#include <string_view>

namespace torvo
{

// "." + the name of `destination` + `suffix`, in the folder of `destination`. The name is cut at
// its end, never inside a UTF-8 character, as far as the file system's limits on a name and on a
// path need, so that any destination that can exist has one. Empty, with errno ENAMETOOLONG, when
// `destination` is too long to exist or leaves no room for the suffix; EINVAL when it names no file.
std::string TemporaryPathBeside(std::string_view destination, std::string_view suffix);

} // namespace torvo
