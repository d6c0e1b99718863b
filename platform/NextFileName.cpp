/*
 * Tries numbers from 1 upward on "folder/" plus prefix, padded number and extension, and returns
 * the first path where symlink_status finds nothing.
 */
#include "platform/NextFileName.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

namespace torvo
{

std::string NextFreeFileName(const std::string& folder, const std::string& prefix,
                             const std::string& extension)
{
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    // Prefix "EXP" gives 5 digits, so 1 becomes "EXP00001"; a prefix of 8 or more characters gives
    // 1, meaning no padding.
    const int digits = prefix.size() < 8 ? static_cast<int>(8 - prefix.size()) : 1;
    for (int64_t n = 1; n <= std::numeric_limits<int32_t>::max(); ++n) {
        std::string number = std::to_string(n);
        if (static_cast<int>(number.size()) < digits)
            number.insert(0, digits - number.size(), '0');
        std::string path = base + prefix + number + "." + extension;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return path;
    }
    return {};
}

} // namespace torvo
