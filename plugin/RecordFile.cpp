#include "plugin/RecordFile.h"

#include "model/SetupRecord.h"
#include "platform/Cp1252.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>

namespace RecordFile
{

namespace
{

Status WhyNotOpened(int error)
{
    if (error == EACCES || error == EPERM)
        return kNoPermission;
    if (error == ENOENT || error == ENOTDIR)
        return kGone;
    return kUnreadable;
}

} // namespace

Status CheckReadable(const std::string& path)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    return in ? kOk : WhyNotOpened(errno);
}

Status Read(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return WhyNotOpened(errno);
    // One byte past the cap tells an oversize file without reading the rest of it.
    std::vector<uint8_t> bytes(kMaxSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad())
        return kUnreadable;
    const size_t got = static_cast<size_t>(in.gcount());
    if (got > kMaxSize)
        return kOversize;
    if (got < SetupRecord::kAScanSize)
        return kShort;
    bytes.resize(got);
    out = std::move(bytes);
    return kOk;
}

bool IdentifiesAs(const std::vector<uint8_t>& bytes, int family)
{
    if (bytes.size() < SetupRecord::kAScanSize || bytes[SetupRecord::kUnitsOffset] > 1)
        return false;
    // Result words by family: a bit set marks a word the family never fills.
    static constexpr unsigned kUnused[] = {0x00, 0x07, 0x2F};
    if (family < 0 || family > 2)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        const int32_t word = SetupRecord::GetI32(bytes.data() + SetupRecord::kResultsOffset + 4 * i);
        if ((kUnused[family] >> i & 1u) && word != -1)
            return false;
    }
    return true;
}

std::u16string Comment(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < SetupRecord::kCommentSize)
        return {};
    const auto* field = reinterpret_cast<const char*>(bytes.data() + SetupRecord::kCommentOffset);
    const size_t length = std::find(field, field + SetupRecord::kCommentBytes, '\0') - field;
    return torvo::Cp1252ToUtf16(std::string_view(field, length));
}

} // namespace RecordFile
