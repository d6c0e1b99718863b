#pragma once
// Use counts of files that several installations share, kept beside the install records: one line
// per file, "<count>\t<full path>". An install adds one for each shared file it lists (a file that
// did not exist before starts at 1, whatever a stale count says); an uninstall takes one away and
// removes the file only when none is left.
#include "setup/TextFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace torvo::setup
{

inline constexpr std::string_view kSharedCountsName = "shared-files";

using SharedFileCountsResult = TextFileResult;

class SharedFileCounts
{
  public:
    // A malformed line refuses the whole file and leaves no counts.
    SharedFileCountsResult Parse(std::string_view bytes);
    // A missing file holds no counts, which is no failure.
    SharedFileCountsResult ReadFile(const std::string& path);
    std::string Format() const;

    // The count after the install: 1 when the file did not exist before, else one more.
    uint32_t Add(const std::string& path, bool existed);
    // The count after the uninstall; 0 means the file may go (its line is dropped).
    uint32_t Release(const std::string& path);
    uint32_t Count(const std::string& path) const;

  private:
    std::map<std::string, uint32_t> m_counts;
};

} // namespace torvo::setup
