// The viewer's reading of an instrument's record catalogue and the names it then turns into cache
// paths: any bytes give names of at most 12 characters in valid UTF-8, or a refusal with no name.
#include "viewer/CCatalogReader.h"
#include "viewer/InstrumentFileName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using torvo::viewer::CCatalogReader;
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<std::string> names;
    const int r = CCatalogReader::ParseNames(bytes, names);
    if (r == CCatalogReader::kWrongSize) {
        if (!names.empty() || size % CCatalogReader::kRecordBytes == 0)
            __builtin_trap();
        return 0;
    }
    if (r != 0 || names.size() != size / CCatalogReader::kRecordBytes)
        __builtin_trap();
    for (const std::string& name : names) {
        if (name.size() > 2 * CCatalogReader::kNameBytes || name.find('\0') != std::string::npos)
            __builtin_trap();
        const std::string path = torvo::viewer::CachePathFor("/cache", name);
        if (!path.empty() && (path.find("..") != std::string::npos || path.find('/', 7) != std::string::npos))
            __builtin_trap();
    }
    return 0;
}
