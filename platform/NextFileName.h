#pragma once
// Numbered file names that do not exist yet, for exports and downloads.
#include <string>

namespace torvo
{

// The first free "folder/prefixNNNN.extension", numbering from 1 with (8 - prefix length) digits,
// zero-padded (at least one digit). An existing name of any kind (a dangling link too) is taken.
// A missing folder has every name free. Empty only when every number is taken.
std::string NextFreeFileName(const std::string& folder, const std::string& prefix,
                             const std::string& extension);

} // namespace torvo
