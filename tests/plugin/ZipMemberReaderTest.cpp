// Reading one archive member in place: the first pass against the bytes packed, and ranges read
// from restart points against the same bytes, for every way a member may be stored, from archives
// of libzip and of the zip tool.
#include "LoggerArchiveFixture.h"

#include "plugin/ZipMemberReader.h"

#include <zip.h>

#include <memory>
#include <random>

namespace
{

using loggertest::Quote;
using loggertest::Shell;

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscard>;

// About 1.5 MB that deflate packs into blocks of some ten kilobytes, so that restart points fall
// close after the first pass's hand-overs between its threads (every 256 KB here): short runs of
// many distinct bytes, with now and then a stretch repeated from shortly before.
std::string Content()
{
    std::mt19937 random(7);
    std::string s;
    while (s.size() < 1500000) {
        if (s.size() > 5000 && random() % 32 == 0) {
            const size_t from = s.size() - 1 - random() % 4000;
            const size_t length = 3 + random() % 60;
            for (size_t i = 0; i < length; ++i)
                s.push_back(s[from + i]);
        } else {
            s.append(1 + random() % 2, char('0' + random() % 64));
        }
    }
    return s;
}

struct Packing {
    const char* what;
    bool tool;     // written by the zip tool, else by libzip
    bool deflated; // else stored
    bool encrypted;
    // The first pass's output blocks: at 1 MB the ring holds the member whole, and it is inflated
    // on the caller's thread rather than a thread of its own.
    size_t blockSize = 262144;
};

std::string Pack(const torvo::test::TempDir& dir, const Packing& p, const std::string& content)
{
    const std::string archive = (dir / (std::string(p.what) + ".zip")).string();
    if (p.tool) {
        dir.Write("src/member.bin", content);
        int status = 0;
        Shell("cd " + Quote((dir / "src").string()) + " && zip -q -X" + (p.deflated ? "" : " -0") +
                  (p.encrypted ? " -P secret " : " ") + Quote(archive) + " member.bin",
              &status);
        EXPECT_EQ(status, 0);
        return archive;
    }
    int code = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(z, nullptr);
    zip_source_t* source = zip_source_buffer(z, content.data(), content.size(), 0);
    const zip_int64_t i = zip_file_add(z, "member.bin", source, 0);
    EXPECT_GE(i, 0);
    zip_set_file_compression(z, zip_uint64_t(i), p.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    if (p.encrypted)
        zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, "secret");
    EXPECT_EQ(zip_close(z), 0);
    return archive;
}

Archive Open(const std::string& path)
{
    int code = 0;
    return Archive(zip_open(path.c_str(), ZIP_RDONLY, &code));
}

TEST(ZipMemberReaderTest, RangesFromRestartPointsMatchTheWholeMemberHoweverStored)
{
    const std::string content = Content();
    const Packing packings[] = {
        {"tool-deflated-encrypted", true, true, true},
        {"tool-stored-encrypted", true, false, true},
        {"tool-deflated-plain", true, true, false},
        {"libzip-deflated-encrypted", false, true, true},
        {"libzip-stored-encrypted", false, false, true},
        {"libzip-stored-plain", false, false, false},
        {"tool-deflated-encrypted-unthreaded", true, true, true, size_t(1) << 20},
        {"libzip-stored-plain-unthreaded", false, false, false, size_t(1) << 20},
    };
    // Offsets and lengths: the start, across restart points, the very end, empty at the end, and
    // a short range every 50 KB so that every restart point is read from.
    std::vector<std::pair<uint64_t, size_t>> ranges = {
        {0, 100},
        {65530, 20},
        {200000, 300000},
        {777777, 1556},
        {content.size() - 10, 10},
        {content.size(), 0},
    };
    for (uint64_t at = 0; at < content.size() - 100; at += 49999)
        ranges.emplace_back(at, 100);
    // Neighbouring records, as a list is stepped through: each read goes on where the last left
    // off, forwards; then backwards, where each must start again.
    for (uint64_t at = 120000; at < 260000; at += 1556)
        ranges.emplace_back(at, 1556);
    for (uint64_t at = 260000; at > 120000; at -= 1556)
        ranges.emplace_back(at, 1556);
    for (const Packing& p : packings) {
        SCOPED_TRACE(p.what);
        torvo::test::TempDir dir;
        const Archive archive = Open(Pack(dir, p, content));
        ASSERT_TRUE(archive);
        ZipMemberReader reader(65536, p.blockSize);
        std::string whole, why;
        ASSERT_TRUE(reader.Scan(
            archive.get(), 0, "secret", content.size(),
            [&whole](const uint8_t* b, size_t n) {
                whole.append(reinterpret_cast<const char*>(b), n);
                return true;
            },
            &why))
            << why;
        EXPECT_TRUE(whole == content);
        EXPECT_EQ(reader.Size(), content.size());
        EXPECT_GE(reader.RestartPoints(), 5u);
        for (const auto& [offset, length] : ranges) {
            std::string got(length, '\0');
            ASSERT_TRUE(reader.Read(offset, reinterpret_cast<uint8_t*>(got.data()), length)) << offset;
            EXPECT_TRUE(got == content.substr(offset, length)) << offset;
        }
        uint8_t byte = 0;
        EXPECT_FALSE(reader.Read(content.size() - 5, &byte, 6));
        EXPECT_FALSE(reader.Read(content.size() + 1, &byte, 0));
    }
}

TEST(ZipMemberReaderTest, DamageAndRefusalsGiveAReason)
{
    const std::string content = Content();
    torvo::test::TempDir dir;
    const std::string good = Pack(dir, {"good", true, true, true}, content);
    // A run of bytes in the middle of the compressed data changed.
    std::string bytes = torvo::test::TempDir::Read(good);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    const std::string damaged = dir.Write("damaged.zip", bytes).string();
    struct Case {
        const char* what;
        std::string archive, password;
        uint64_t limit;
    };
    const Case cases[] = {
        {"damaged data", damaged, "secret", content.size()},
        {"wrong password", good, "other", content.size()},
        {"no password", good, "", content.size()},
        {"over the limit", good, "secret", content.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Archive archive = Open(c.archive);
        ASSERT_TRUE(archive);
        ZipMemberReader reader(65536, 262144);
        std::string why;
        EXPECT_FALSE(reader.Scan(
            archive.get(), 0, c.password, c.limit, [](const uint8_t*, size_t) { return true; }, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(why.find("secret"), std::string::npos);
        uint8_t byte = 0;
        EXPECT_FALSE(reader.Read(0, &byte, 1));
    }

    // Stopped by its sink at the first block: nothing more is handed on and nothing is left to Read.
    {
        const Archive archive = Open(good);
        ZipMemberReader reader(65536, 262144);
        std::string why;
        size_t handed = 0;
        EXPECT_FALSE(reader.Scan(
            archive.get(), 0, "secret", content.size(),
            [&handed](const uint8_t*, size_t n) {
                handed += n;
                return false;
            },
            &why));
        EXPECT_EQ(handed, 262144u);
        EXPECT_FALSE(why.empty());
        uint8_t byte = 0;
        EXPECT_FALSE(reader.Read(0, &byte, 1));
    }

    // Damaged after the pass, where only a read from a later restart point meets it.
    const std::string changing = dir.Write("changing.zip", torvo::test::TempDir::Read(good)).string();
    const Archive archive = Open(changing);
    ZipMemberReader reader(65536, 262144);
    std::string why;
    ASSERT_TRUE(reader.Scan(
        archive.get(), 0, "secret", content.size(), [](const uint8_t*, size_t) { return true; }, &why));
    {
        std::FILE* f = std::fopen(changing.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, long(bytes.size() / 2), SEEK_SET);
        std::fwrite(bytes.data() + bytes.size() / 2, 1, 64, f);
        std::fclose(f);
    }
    const size_t quarter = content.size() / 4;
    std::string rest(content.size() - quarter, '\0');
    EXPECT_FALSE(reader.Read(quarter, reinterpret_cast<uint8_t*>(rest.data()), rest.size()));
    std::string head(1000, '\0');
    ASSERT_TRUE(reader.Read(0, reinterpret_cast<uint8_t*>(head.data()), head.size()));
    EXPECT_TRUE(head == content.substr(0, 1000));
}

} // namespace
