// The access lists of files and folders as the folder check reads them from their attributes, and
// the name service configuration that says whether every account can be listed (the first byte
// picks). A list read must write back to the very bytes it came from, and any bytes that are no
// list (version, length, tag) must be refused. Whatever the configuration holds, a last "passwd"
// line decides.
#include "platform/FolderTrust.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

void Put(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

bool IsList(std::string_view bytes)
{
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 ||
        bytes.substr(0, 4) != std::string_view("\2\0\0\0", 4))
        return false;
    for (size_t at = 4; at < bytes.size(); at += 8) {
        const unsigned tag = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                         << 8;
        if (tag != 0x01 && tag != 0x02 && tag != 0x04 && tag != 0x08 && tag != 0x10 && tag != 0x20)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        std::vector<torvo::AccessListEntry> entries;
        const bool read = torvo::ParseAccessList(input, entries);
        if (read != IsList(input))
            std::abort();
        if (!read)
            return 0;
        std::string back;
        Put(back, 2, 4);
        for (const torvo::AccessListEntry& e : entries) {
            Put(back, e.tag, 2);
            Put(back, e.perms, 2);
            Put(back, e.id, 4);
        }
        if (back != input)
            std::abort();
        return 0;
    }
    const std::string text(input);
    (void)torvo::AccountListIsComplete(text);
    if (!torvo::AccountListIsComplete(text + "\npasswd: files systemd\n") ||
        torvo::AccountListIsComplete(text + "\npasswd:\tfiles [NOTFOUND=return] sss\n"))
        std::abort();
    return 0;
}
