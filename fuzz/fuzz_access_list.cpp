// The access lists of files and folders as the folder check reads them from their attributes, and
// the name service configuration that says whether every account can be listed (the first byte
// picks). A list read must write back to the very bytes it came from, and any bytes that are no
// list (version, length, tag) must be refused. Whatever the configuration holds, a last "passwd"
// line decides.
// The third part puts a list built from the input on a real file or folder (and a default list on
// the folder) and asks the folder check about it, against the rule written out plainly here: every
// entry but the owner's and others' writes only as far as the mask lets it; others, or a user not
// trusted, who may write make the path refused; with no one but the trusted writing it passes.
// Whether a group lets others write depends on who is in it on this system, so a list in which a
// group may write is only run, not judged.
//   byte 0 % 4: 0 or 2 a list's bytes, 1 a name service configuration, 3 a list put on a file;
//   then for a list put on a file: byte 1 bit 0 a folder, bit 1 a default list on it too, bits
//   2-3 the user trusted besides (none, nobody, 1001, 1002); then the access list and the default
//   list, each a count byte and 3 bytes an entry (tag, permissions, id).
#include "fuzz/FuzzTempFolder.h"
#include "platform/FolderTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

using Entry = torvo::AccessListEntry;
constexpr uint16_t kWrite = 2;
constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr uint32_t kNobody = 65534;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// An access list the kernel takes, built from the input: the owner's, the owning group's and
// others' entries always, named users and groups without repeats, and a mask whenever one is
// named (as the kernel requires), in the kernel's order.
std::vector<Entry> ListFrom(Reader& in)
{
    std::vector<Entry> list{{Entry::Owner, 7, kNoId}};
    std::optional<uint16_t> mask;
    uint16_t owningGroup = 0, others = 0;
    const size_t count = in.Byte() % 8;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t tag = in.Byte(), perms = in.Byte() & 7, who = in.Byte();
        // Ours, root, nobody, or another account.
        const uint32_t id = who % 4 == 0   ? uint32_t(::geteuid())
                            : who % 4 == 1 ? 0
                            : who % 4 == 2 ? kNobody
                                           : 1000 + who / 4 % 4;
        switch (tag % 5) {
        case 0:
        case 1: {
            const uint16_t named = tag % 5 == 0 ? Entry::User : Entry::Group;
            if (std::none_of(list.begin(), list.end(),
                             [&](const Entry& e) { return e.tag == named && e.id == id; }))
                list.push_back({named, perms, id});
            break;
        }
        case 2:
            mask = perms;
            break;
        case 3:
            owningGroup = perms;
            break;
        default:
            others = perms;
            break;
        }
    }
    list.push_back({Entry::OwningGroup, owningGroup, kNoId});
    const bool named = list.size() > 2;
    if (named && !mask)
        mask = 7;
    if (mask)
        list.push_back({Entry::Mask, *mask, kNoId});
    list.push_back({Entry::Others, others, kNoId});
    std::sort(list.begin(), list.end(),
              [](const Entry& a, const Entry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    return list;
}

std::string Bytes(const std::vector<Entry>& list)
{
    std::string out;
    Put(out, 2, 4);
    for (const Entry& e : list) {
        Put(out, e.tag, 2);
        Put(out, e.perms, 2);
        Put(out, e.id, 4);
    }
    return out;
}

// What the rule says of a list: someone not trusted may write, no one but the trusted may, or it
// depends on who is in a group that may write.
enum class Verdict { Refused, Passes, Unknown };

Verdict Judge(const std::vector<Entry>& list, uint32_t alsoTrusted)
{
    bool maskWrites = true;
    for (const Entry& e : list)
        if (e.tag == Entry::Mask)
            maskWrites = (e.perms & kWrite) != 0;
    const auto trusted = [&](uint32_t id) { return id == 0 || id == ::geteuid() || id == alsoTrusted; };
    Verdict verdict = Verdict::Passes;
    for (const Entry& e : list) {
        if (!(e.perms & kWrite))
            continue;
        if (e.tag == Entry::Others || (e.tag == Entry::User && maskWrites && !trusted(e.id)))
            return Verdict::Refused;
        if ((e.tag == Entry::Group || e.tag == Entry::OwningGroup) && maskWrites)
            verdict = Verdict::Unknown;
    }
    return verdict;
}

bool MakeFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// Puts the lists on a fresh file or folder and asks the folder check.
void OnAFile(Reader& in)
{
    static const std::filesystem::path folder = FuzzTempFolder("torvo-fuzz-access");
    const uint8_t how = in.Byte();
    const bool isFolder = how & 1;
    const uint32_t alsoTrusted = std::array<uint32_t, 4>{kNoId, kNobody, 1001, 1002}[how >> 2 & 3];
    const std::vector<Entry> access = ListFrom(in);
    const std::optional<std::vector<Entry>> defaults =
        isFolder && (how & 2) ? std::optional(ListFrom(in)) : std::nullopt;

    const std::filesystem::path path = folder / "x";
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (isFolder ? ::mkdir(path.c_str(), 0700) != 0 : !MakeFile(path))
        std::abort();
    const std::string bytes = Bytes(access);
    if (::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0) {
        // A file system that keeps no access lists: nothing to judge.
        if (errno == ENOTSUP || errno == EOPNOTSUPP)
            return;
        std::abort(); // the list is built as the kernel takes them
    }
    if (defaults) {
        const std::string d = Bytes(*defaults);
        if (::setxattr(path.c_str(), "system.posix_acl_default", d.data(), d.size(), 0) != 0)
            std::abort();
    }
    const std::string why =
        alsoTrusted == kNoId ? torvo::CheckTrustedPath(path) : torvo::CheckTrustedPath(path, alsoTrusted);
    Verdict verdict = Judge(access, alsoTrusted);
    if (defaults && verdict != Verdict::Refused) {
        const Verdict d = Judge(*defaults, alsoTrusted);
        verdict = d == Verdict::Passes ? verdict : d;
    }
    if ((verdict == Verdict::Refused && why.empty()) || (verdict == Verdict::Passes && !why.empty()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 4 == 3) {
        Reader in{data, size, 1};
        OnAFile(in);
        return 0;
    }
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
