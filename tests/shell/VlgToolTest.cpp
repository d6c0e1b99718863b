/*
 * Checks VlgBuilder, which turns tab-separated text tables into a byte image that CLDBReader loads
 * back, and the vlgtool program that writes such an image to a file. The builder tests feed tables
 * through AddTable, call Build, and read texts, faces and language names back through CLDBReader.
 * The error tests expect each bad table to be refused with a message that starts with file and
 * line. The tool test runs the built binary through popen and checks its exit status, the file it
 * writes and what a failed run leaves behind.
 */
#include "shell/CLDBReader.h"
#include "shell/VlgBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using torvo::CLDBReader;
using torvo::VlgBuilder;

namespace
{

const std::string kFaces = "@face0 Liberation Sans\n@face1 Liberation Sans\n@face2 DejaVu Sans\n";

// Takes the parent of TORVO_BIN_DIR (or of "bin" when unset) and joins tools/vlgtool to it, so
// /x/build/bin gives /x/build/tools/vlgtool.
std::string ToolPath()
{
    // Tools are built beside bin/, which may not exist yet.
    const char* bin = std::getenv("TORVO_BIN_DIR");
    return (std::filesystem::path(bin ? bin : "bin").parent_path() / "tools/vlgtool").string();
}

struct ToolRun {
    int status;
    std::string output;
};

// Runs the tool through the shell with stderr folded into the captured output; status stays -1
// when popen fails or the child did not exit normally.
ToolRun RunTool(const std::string& args)
{
    ToolRun r{-1, {}};
    FILE* p = popen((ToolPath() + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    // fread returns 0 at the end of the pipe, which ends the loop.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace

TEST(VlgBuilder, ParsesDirectivesEscapesAndComments)
{
    const std::string table = "\xEF\xBB\xBF# a comment\r\n\r\n   \n" + kFaces +
                              "@charset 3\n0\tFran\xC3\xA7"
                              "ais\n"
                              "3\tLine\\none\\tTab \\\\ done\n10\t\n  # indented comment\n2\tA\ttab kept\r\n";
    VlgBuilder b;
    ASSERT_TRUE(b.AddTable(table, "fr.txt")) << b.Error();
    const std::vector<uint8_t> image = b.Build();
    CLDBReader db;
    ASSERT_TRUE(db.LoadFromBytes(image.data(), image.size()));
    // TextCount equals the highest text number given, 10, because text 0 holds the language name;
    // text 1 is never given and reads as empty.
    EXPECT_EQ(db.TextCount(), 10);
    EXPECT_EQ(db.CurrentLanguageName(), u"Fran\u00e7ais");
    EXPECT_EQ(db.GetText(3), u"Line\none\tTab \\ done");
    EXPECT_EQ(db.GetText(2), u"A\ttab kept");
    EXPECT_EQ(db.GetText(1), u"");
    EXPECT_EQ(db.FaceName(2), u"DejaVu Sans");
    EXPECT_EQ(image[10], 3); // the charset number is kept in the record
}

// Each table is one language, numbered in the order added. English has no text 9, so it reads as
// empty there, while TextCount takes 9 from the Swedish table.
TEST(VlgBuilder, TextCountIsTheHighestNumberOfAllTables)
{
    VlgBuilder b;
    ASSERT_TRUE(b.AddTable(kFaces + "0\tEnglish\n4\tfour\n", "en.txt"));
    ASSERT_TRUE(b.AddTable(kFaces + "0\tSvenska\n9\tnio\n", "sv.txt"));
    const std::vector<uint8_t> image = b.Build();
    CLDBReader db;
    ASSERT_TRUE(db.LoadFromBytes(image.data(), image.size()));
    EXPECT_EQ(db.TextCount(), 9);
    EXPECT_EQ(db.GetTextOfLanguage(0, 9), u"");
    EXPECT_EQ(db.GetTextOfLanguage(1, 9), u"nio");
    EXPECT_EQ(db.GetTextOfLanguage(1, 4), u"four");
}

TEST(VlgBuilder, BadTablesNameFileAndLine)
{
    struct Case {
        std::string table;
        std::string error;
    };
    // 99999999999 is too large to parse and is reported as not a number, while 65536 parses and
    // gets its own range message.
    const Case cases[] = {
        {kFaces + "0\tEnglish\n12 no tab\n", "t.txt:5: expected <number><TAB><text>"},
        {kFaces + "0\tEnglish\nx1\ttext\n", "t.txt:5: text number is not a number"},
        {kFaces + "0\tEnglish\n-1\ttext\n", "t.txt:5: text number is not a number"},
        {kFaces + "0\tEnglish\n7\ta\n7\tb\n", "t.txt:6: text number 7 given twice"},
        {kFaces + "0\tEnglish\n99999999999\ta\n", "t.txt:5: text number is not a number"},
        {kFaces + "0\tEnglish\n65536\ta\n", "t.txt:5: text number 65536 above 65535"},
        {kFaces + "0\tEnglish\n1\tbad \\q escape\n", "t.txt:5: bad escape"},
        {kFaces + "0\tEnglish\n1\ttrailing \\\n", "t.txt:5: bad escape"},
        {kFaces + "0\tEnglish\n1\t\xC3\x28\n", "t.txt:5: not valid UTF-8"},
        {kFaces + "@colour 1\n", "t.txt:4: unknown directive @colour"},
        {kFaces + "@face1 Other\n", "t.txt:4: @face1 given twice"},
        {"@face0\n", "t.txt:1: @face0 needs a face name"},
        {"@charset x\n", "t.txt:1: @charset needs a number"},
        {"@face0 A\n@face2 C\n0\tEnglish\n", "t.txt:3: @face1 missing"},
        {kFaces + "1\tYes\n", "t.txt:4: text 0 (the language's name) missing"},
    };
    for (const Case& c : cases) {
        VlgBuilder b;
        EXPECT_FALSE(b.AddTable(c.table, "t.txt")) << c.error;
        // Only the start of the message is compared, so the builder may add more text after it.
        EXPECT_EQ(b.Error().substr(0, c.error.size()), c.error);
        // A refused table must not leave a half-added language behind.
        EXPECT_EQ(b.LanguageCount(), 0u);
    }
}

TEST(Vlgtool, WritesTheFileOrExplainsAndLeavesNone)
{
    torvo::test::TempDir dir;
    const auto en = dir.Write("1-en.txt", kFaces + "0\tEnglish\n1\tYes\n");
    const auto de = dir.Write("2-de.txt", kFaces + "0\tDeutsch\n1\tJa\n");
    const auto out = dir / "out.vlg";

    // The tables become languages 0 and 1 in the order they are given.
    ToolRun ok = RunTool("-o " + out.string() + " " + en.string() + " " + de.string());
    ASSERT_EQ(ok.status, 0) << ok.output;
    CLDBReader db;
    ASSERT_TRUE(db.Load(out.string()));
    EXPECT_EQ(db.LanguageName(0), u"English");
    EXPECT_EQ(db.LanguageName(1), u"Deutsch");

    const auto bad = dir.Write("bad.txt", kFaces + "0\tEnglish\nnope\n");
    const auto out2 = dir / "out2.vlg";
    ToolRun fail = RunTool("-o " + out2.string() + " " + en.string() + " " + bad.string());
    EXPECT_NE(fail.status, 0);
    EXPECT_NE(fail.output.find(bad.string() + ":5:"), std::string::npos) << fail.output;
    EXPECT_FALSE(std::filesystem::exists(out2));
    EXPECT_FALSE(std::filesystem::exists(out2.string() + ".tmp"));

    // Each call leaves out one required part (a table, -o, a readable file) and must fail.
    EXPECT_NE(RunTool("-o " + out2.string()).status, 0); // no table
    EXPECT_NE(RunTool(en.string()).status, 0);           // no output
    ToolRun missing = RunTool("-o " + out2.string() + " " + (dir / "none.txt").string());
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("none.txt: cannot read"), std::string::npos) << missing.output;
}
