#include "plugin/RecordFile.h"

#include "model/SetupRecord.h"
#include "platform/Cp1252.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace RecordFile
{

Status Read(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kUnreadable;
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

std::u16string Comment(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < SetupRecord::kCommentSize)
        return {};
    const auto* field = reinterpret_cast<const char*>(bytes.data() + SetupRecord::kCommentOffset);
    const size_t length = std::find(field, field + SetupRecord::kCommentBytes, '\0') - field;
    return torvo::Cp1252ToUtf16(std::string_view(field, length));
}

} // namespace RecordFile
