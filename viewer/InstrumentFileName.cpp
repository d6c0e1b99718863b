/*
 * Decides whether a name from the instrument is plain, and builds a cache path only for plain
 * names.
 */
#include "viewer/InstrumentFileName.h"

#include "link/InstrumentNameCodec.h"
#include "platform/InstrumentProtocol.h"

namespace torvo::viewer
{

bool IsPlainInstrumentName(std::string_view name)
{
    // The limit counts characters from the codec, not raw bytes.
    if (name.empty() || InstrumentNameCodec::CharCount(name) > InstrumentPacket::kMaxNameBytes)
        return false;
    // ".." anywhere in the name is refused, so even "a..b" is rejected.
    if (name.find("..") != std::string_view::npos || name.find_first_of("/\\") != std::string_view::npos)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        // U+0080..U+009F in UTF-8: C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

std::string CachePathFor(const std::string& folder, std::string_view name)
{
    // The empty string marks a refused name, and callers must check for it.
    if (!IsPlainInstrumentName(name))
        return {};
    return folder + "/" + std::string(name);
}

} // namespace torvo::viewer
