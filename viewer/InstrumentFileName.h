#pragma once
// Names that come from the instrument become file names on the PC (the cache of fetched records)
// only when they are plain names, so that no listing can reach outside the cache folder.
#include <string>
#include <string_view>

namespace torvo::viewer
{

// True for a UTF-8 name of 1 to 60 characters with no '/' or '\', no "..", and no control
// character (C0, DEL or C1).
bool IsPlainInstrumentName(std::string_view name);

// `folder` + "/" + `name` for a plain name; empty otherwise.
std::string CachePathFor(const std::string& folder, std::string_view name);

} // namespace torvo::viewer
