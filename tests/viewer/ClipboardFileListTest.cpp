// The clipboard's file lists as file managers write them, and what a list from outside may hold.
#include "viewer/ClipboardFileList.h"

#include <gtest/gtest.h>

using namespace torvo::viewer;

TEST(ClipboardFileList, WritesWhatFileManagersRead)
{
    // One path needs a space escaped, the other a '%' and non-ASCII bytes, so each kind of
    // escaping is checked.
    const std::vector<std::string> paths = {"/home/op/Rec ords/A.tfd", "/tmp/\xC3\xA9t\xC3\xA9%.rth"};
    // Each URL ends in CR LF, the last one too; a space becomes %20, '%' becomes %25 and each
    // non-ASCII byte becomes its own upper-case %XX.
    EXPECT_EQ(UriList(paths), "file:///home/op/Rec%20ords/A.tfd\r\nfile:///tmp/%C3%A9t%C3%A9%25.rth\r\n");
    // The gnome form starts with cut or copy, separates lines by LF alone and ends without a
    // newline.
    EXPECT_EQ(GnomeCopiedFiles(paths, true),
              "cut\nfile:///home/op/Rec%20ords/A.tfd\nfile:///tmp/%C3%A9t%C3%A9%25.rth");
    EXPECT_EQ(GnomeCopiedFiles({paths[0]}, false), "copy\nfile:///home/op/Rec%20ords/A.tfd");
    // Both forms read back to the same paths they were written from.
    EXPECT_EQ(ParseUriList(UriList(paths)), paths);
    const auto back = ParseGnomeCopiedFiles(GnomeCopiedFiles(paths, true));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->cut);
    EXPECT_EQ(back->paths, paths);
}

TEST(ClipboardFileList, OnlyLocalFileUrlsAreTaken)
{
    // Scheme case and a localhost host are accepted and %2F is decoded into the path; other hosts
    // and schemes, a path without //, a NUL, broken or non-hex escapes, a query and a fragment are
    // refused.
    const struct {
        const char* url;
        const char* path; // nullptr: refused
    } cases[] = {
        {"file:///a/b.tfd", "/a/b.tfd"},
        {"FILE:///a/b.tfd", "/a/b.tfd"},
        {"file://localhost/a/b.tfd", "/a/b.tfd"},
        {"file:///a%2Fb.tfd", "/a/b.tfd"},
        {"file://server/share/b.tfd", nullptr},
        {"file://localhostx/b.tfd", nullptr},
        {"smb://server/b.tfd", nullptr},
        {"https://example.org/b.tfd", nullptr},
        {"file:b.tfd", nullptr},
        {"file:///a/b%00.tfd", nullptr},
        {"file:///a/b%4", nullptr},
        {"file:///a/b%zz", nullptr},
        {"file:///a/b.tfd?x=1", nullptr},
        {"file:///a/b.tfd#frag", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<std::string> p = PathOfFileUrl(c.url);
        if (c.path)
            EXPECT_EQ(p.value_or("(refused)"), c.path);
        else
            EXPECT_FALSE(p);
    }
}

TEST(ClipboardFileList, ReadsListsOfOtherPrograms)
{
    // Comments, LF or CR LF, blank lines and foreign URLs in one list.
    EXPECT_EQ(ParseUriList("# from a browser\r\nfile:///x/a.tfd\r\n\r\nhttp://h/b.tfd\nfile:///x/c.doc"),
              (std::vector<std::string>{"/x/a.tfd", "/x/c.doc"}));
    // The first line says copy or cut; anything else is no gnome list at all.
    const auto copy = ParseGnomeCopiedFiles("copy\r\nfile:///x/a.tfd\r\n");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->cut);
    EXPECT_EQ(copy->paths, std::vector<std::string>{"/x/a.tfd"});
    // Only cut or copy are taken as the first line, and a list without such a line is refused
    // rather than read as paths.
    EXPECT_FALSE(ParseGnomeCopiedFiles("move\nfile:///x/a.tfd"));
    EXPECT_FALSE(ParseGnomeCopiedFiles("file:///x/a.tfd"));
    // A bare cut line is still a valid list, with no paths.
    const auto empty = ParseGnomeCopiedFiles("cut");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->paths.empty());
}
