// The installer's payload archive as it is unpacked into its private folder. The first byte picks
// the input's form: odd, the bytes are the archive; even, they describe members (name, Unix mode,
// content) from which a plain archive is built, so that member names and modes are reached as
// directly as the archive's structure. Whatever is unpacked is a plain file with a plain name,
// no link and no set-id bit, inside the folder; a refused member is reported.
#include "fuzz/FuzzTempFolder.h"
#include "setup/Payload.h"
#include "setup/SafePath.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

const fs::path& Root()
{
    static const fs::path root = FuzzTempFolder("torvo-fuzz-payload");
    return root;
}

struct Writer {
    std::vector<uint8_t> bytes;
    void U16(uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void U32(uint32_t v)
    {
        bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void Bytes(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
};

// Members: a name length byte and the name, two bytes of Unix mode, a byte whose low bit says the
// archiver was a Unix one and whose next bit marks the name as UTF-8, a content length byte and the
// content. Stored, not compressed.
std::vector<uint8_t> BuildArchive(const uint8_t* data, size_t size)
{
    struct Member {
        std::string name, content;
        uint16_t mode;
        uint8_t flags;
        uint32_t offset;
    };
    std::vector<Member> members;
    size_t at = 0;
    auto take = [&](size_t n) {
        const size_t got = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), got);
        at += got;
        return s;
    };
    while (at < size && members.size() < 64) {
        Member m;
        m.name = take(data[at++]);
        const std::string mode = take(2);
        m.mode = mode.size() == 2 ? uint16_t(uint8_t(mode[0]) | uint8_t(mode[1]) << 8) : 0100644;
        m.flags = at < size ? data[at++] : 1;
        m.content = at < size ? take(data[at++]) : std::string();
        members.push_back(std::move(m));
    }
    Writer w;
    for (Member& m : members) {
        m.offset = uint32_t(w.bytes.size());
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), uInt(m.content.size())));
        w.U32(0x04034b50);
        w.U16(20);
        w.U16(m.flags & 2 ? 0x800 : 0);
        w.U16(0); // stored
        w.U32(0); // time, date
        w.U32(crc);
        w.U32(uint32_t(m.content.size()));
        w.U32(uint32_t(m.content.size()));
        w.U16(uint32_t(m.name.size()));
        w.U16(0);
        w.Bytes(m.name);
        w.Bytes(m.content);
    }
    const uint32_t directory = uint32_t(w.bytes.size());
    for (const Member& m : members) {
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), uInt(m.content.size())));
        w.U32(0x02014b50);
        w.U16((m.flags & 1 ? 3u : 0u) << 8 | 20u);
        w.U16(20);
        w.U16(m.flags & 2 ? 0x800 : 0);
        w.U16(0);
        w.U32(0);
        w.U32(crc);
        w.U32(uint32_t(m.content.size()));
        w.U32(uint32_t(m.content.size()));
        w.U16(uint32_t(m.name.size()));
        w.U32(0); // extra and comment lengths
        w.U32(0); // disk, internal attributes
        w.U32(uint32_t(m.mode) << 16);
        w.U32(m.offset);
        w.Bytes(m.name);
    }
    const uint32_t directorySize = uint32_t(w.bytes.size()) - directory;
    w.U32(0x06054b50);
    w.U32(0);
    w.U16(uint32_t(members.size()));
    w.U16(uint32_t(members.size()));
    w.U32(directorySize);
    w.U32(directory);
    w.U16(0);
    return w.bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> archive =
        data[0] & 1 ? std::vector<uint8_t>(data + 1, data + size) : BuildArchive(data + 1, size - 1);
    const fs::path folder = Root() / "unpack";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directory(folder);
    const torvo::setup::UnpackResult r = torvo::setup::UnpackArchive(archive, folder);
    if (r.ok != r.errors.empty())
        std::abort();
    for (const auto& entry : fs::directory_iterator(Root()))
        if (entry.path() != folder)
            std::abort(); // something landed beside the folder
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {
        };
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07000) != 0 ||
            entry.path().parent_path() != folder ||
            !torvo::setup::CheckPlainName(entry.path().filename().string()).empty())
            std::abort();
    }
    return 0;
}
