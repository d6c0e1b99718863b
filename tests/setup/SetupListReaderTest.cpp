/*
 * Tests ReadSetupList and ReadSetupListFile, which parse the sectioned install list into an
 * InstallList of global keys, icon entries and file lines. The status in SetupListResult is 1 on
 * success, 0 when a malformed line ends the reading and what came before it is kept, and -1 when
 * an unsafe name refuses the whole list and leaves it empty; line points at the fault.
 * WithProgramFiles supplies the folder that replaces $(ProgramFiles) in Target.
 */
#include "setup/SetupListReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace torvo::setup;

namespace
{

SetupListOptions WithProgramFiles()
{
    SetupListOptions options;
    // The reader calls this when it meets $(ProgramFiles), so Target values expand to /opt.
    options.programFilesFolder = [] { return std::string("/opt"); };
    return options;
}

// The list the product ships, with CR LF line ends and the comments it carries.
const char kShipped[] = "[Global]\r\n"
                        "Title= Velora Torvo for PC\r\n"
                        "Uninstall = Torvo.exe\r\n"
                        "ExeName=Torvo.exe\r\n"
                        "Icon=Torvo.exe,Velora Torvo Instrument\r\n"
                        "Icon=TorvoViewer.exe,Velora Torvo Viewer\r\n"
                        "Group=Velora Torvo for PC\r\n"
                        "Autostart=0\r\n"
                        "Target=$(ProgramFiles)\\Velora Torvo\r\n"
                        "\r\n"
                        "//Files Section\r\n"
                        "//Each line: FileName,TargetName,DestinationType(0- AppPath, 1 -System, 2 - "
                        "Windows),SharingFlag (1=shared) "
                        ",ExcludeFromUninstall (1=exclude),FileVersion(hex format,4bytes)\r\n"
                        "[Files]\r\n"
                        "Torvo.exe,,0,0,0,08000000\r\n"
                        "TorvoViewer.exe,,0,0,0,08000000\r\n"
                        "TorvoPP.dll,,0,0,0,08000000\r\n"
                        "Torvo.vlg,,0,0,0,0\r\n"
                        "TorvoPP.vlg,,0,0,0,0\r\n"
                        "trvViewer.vlg,,0,0,0,0\r\n"
                        "dgs.bin,,0,0,0,0\r\n"
                        "MHook.dll,,1,1,0,01010000\r\n"
                        "mpusbapi.dll,,1,1,0,01000000\r\n"
                        "VUInst.exe,,1,0,1,01010000\r\n";

TEST(SetupListReader, ReadsTheShippedList)
{
    InstallList list;
    const SetupListResult r = ReadSetupList(kShipped, list, WithProgramFiles());
    EXPECT_EQ(r.status, 1) << r.error;
    EXPECT_EQ(list.Title, "Velora Torvo for PC");
    EXPECT_EQ(list.UninstallNames, std::vector<std::string>{"Torvo.exe"});
    EXPECT_EQ(list.ExeName, "Torvo.exe");
    EXPECT_EQ(list.Group, "Velora Torvo for PC");
    EXPECT_FALSE(list.Autostart);
    // Only the placeholder is replaced; the backslash after it is kept as written.
    EXPECT_EQ(list.TargetFolder, "/opt\\Velora Torvo");
    ASSERT_EQ(list.Icons.size(), 2u);
    // Icon program names are stored in lower case.
    EXPECT_EQ(list.Icons[1].program, "torvoviewer.exe");
    EXPECT_EQ(list.Icons[1].description, "Velora Torvo Viewer");
    // The // comment lines and the blank line are not files, so ten lines count.
    ASSERT_EQ(list.FileCount(), 10);
    EXPECT_EQ(list.Files[0].TargetName, "Torvo.exe");
    // "08000000" reads as a non-zero hex version and "0" as zero.
    EXPECT_NE(list.Files[0].FileVersion, 0u);
    EXPECT_EQ(list.Files[3].FileVersion, 0u);
    // Index 7 is MHook.dll with type 1 and sharing 1; index 9 is VUInst.exe, the only line
    // excluded from uninstall.
    EXPECT_EQ(list.Files[7].DestinationType, kSystemFolder);
    EXPECT_TRUE(list.Files[7].SharingFlag);
    EXPECT_TRUE(list.Files[9].ExcludeFromUninstall);
    EXPECT_FALSE(list.Files[8].ExcludeFromUninstall);
}

TEST(SetupListReader, GlobalKeys)
{
    struct Case {
        const char* lines;
        std::string InstallList::*field;
        const char* expected;
    };
    // Keys match in any case, and keys and values are trimmed. A later key overrides an earlier
    // one, $(ProgramFiles) is replaced only in exactly that case, and single-byte text is stored
    // as UTF-8.
    const Case cases[] = {
        {"TITLE=x", &InstallList::Title, "x"},
        {"Title=x", &InstallList::Title, "x"},
        {"  title  =  x  ", &InstallList::Title, "x"},
        {"Title=a\nTitle=b", &InstallList::Title, "b"},
        {"Target=$(ProgramFiles)", &InstallList::TargetFolder, "/opt"},
        {"Target=$(ProgramFiles)/Torvo", &InstallList::TargetFolder, "/opt/Torvo"},
        {"Target=$(programfiles)/Torvo", &InstallList::TargetFolder, "$(programfiles)/Torvo"},
        {"Target=/srv/x", &InstallList::TargetFolder, "/srv/x"},
        {"Group=A\\B", &InstallList::Group, "A\\B"},
        {"ExeName=T\xC9.exe", &InstallList::ExeName, "T\xC3\x89.exe"}, // single-byte text becomes UTF-8
        {"Other=1\nTitle=t", &InstallList::Title, "t"},                // unknown keys are skipped
    };
    for (const Case& c : cases) {
        InstallList list;
        const SetupListResult r =
            ReadSetupList(std::string("[Global]\n") + c.lines, list, WithProgramFiles());
        EXPECT_EQ(r.status, 1) << c.lines << ": " << r.error;
        EXPECT_EQ(list.*c.field, c.expected) << c.lines;
    }
}

TEST(SetupListReader, RepeatedAndFlagKeys)
{
    InstallList list;
    // Uninstall names pile up across repeats instead of replacing each other. Autostart is true
    // only for "1", and the second read of the same list yields false for "yes".
    ReadSetupList("[Global]\nUninstall=a.exe\nuninstall=B.exe\nAutostart=1\n", list);
    EXPECT_EQ(list.UninstallNames, (std::vector<std::string>{"a.exe", "B.exe"}));
    EXPECT_TRUE(list.Autostart);
    ReadSetupList("[Global]\nAutostart=yes\n", list);
    EXPECT_FALSE(list.Autostart);
}

TEST(SetupListReader, IconLines)
{
    struct Case {
        const char* value;
        bool accepted;
        const char* program;
        const char* description;
    };
    // The comma must come at index 5 or later, so "a.ex" is too short. The description is
    // everything after the first comma, commas included, and it must not be empty.
    const Case cases[] = {
        {"a.exe,Run", true, "a.exe", "Run"}, // comma at position 5
        {"a.ex,Run", false, "", ""},         // program name too short
        {"A.EXE,Run, fast", true, "a.exe", "Run, fast"},
        {"a.exe,", false, "", ""}, // empty description
        {"noComma", false, "", ""},
    };
    for (const Case& c : cases) {
        InstallList list;
        const SetupListResult r =
            ReadSetupList(std::string("[Global]\nIcon=") + c.value + "\nTitle=after", list);
        // A refused icon line is only skipped: the status stays 1 and the reading goes on.
        EXPECT_EQ(r.status, 1) << c.value;
        EXPECT_EQ(list.Title, "after") << c.value << ": a skipped icon line does not end the reading";
        ASSERT_EQ(list.Icons.size(), c.accepted ? 1u : 0u) << c.value;
        if (c.accepted) {
            EXPECT_EQ(list.Icons[0].program, c.program);
            EXPECT_EQ(list.Icons[0].description, c.description);
            EXPECT_TRUE(list.Icons[0].fullPath.empty());
        }
    }
}

TEST(SetupListReader, FileLines)
{
    struct Case {
        const char* line;
        const char* target;
        int type;
        bool shared;
        bool exclude;
        bool versioned;
    };
    // Fields are trimmed, and a blank target takes the file name. Numbers keep only their leading
    // digits, so "1x" gives type 1. A flag is set only by 1, so 2 or "yes" leaves it false. The
    // version's hex value saturates rather than wrapping.
    const Case cases[] = {
        {"X.dll,Y.dll,0,0,0,0", "Y.dll", 0, false, false, false},
        {" X.dll , , 2 , 1 , 1 , 10000000", "X.dll", 2, true, true, true}, // blank target: the file name
        {"X.dll,,,,,", "X.dll", 0, false, false, false},                   // empty fields
        {"X.dll,,1x,yes,2,0x1F", "X.dll", 1, false, false, true},          // leading digits only
        {"X.dll,,0,0,0,1,2,3", "X.dll", 0, false, false, true},            // sixth field keeps its commas
        {"X.dll,,0,0,0,FFFFFFFFFF", "X.dll", 0, false, false, true},       // saturates, stays non-zero
        {"X.dll,,0,0,0,zz", "X.dll", 0, false, false, false},
    };
    for (const Case& c : cases) {
        InstallList list;
        // File lines need only the [Files] header.
        const SetupListResult r = ReadSetupList(std::string("[Files]\n") + c.line, list);
        EXPECT_EQ(r.status, 1) << c.line << ": " << r.error;
        ASSERT_EQ(list.FileCount(), 1) << c.line;
        const InstallFile& f = list.Files[0];
        EXPECT_EQ(f.FileName, "X.dll") << c.line;
        EXPECT_EQ(f.TargetName, c.target) << c.line;
        EXPECT_EQ(f.DestinationType, c.type) << c.line;
        EXPECT_EQ(f.SharingFlag, c.shared) << c.line;
        EXPECT_EQ(f.ExcludeFromUninstall, c.exclude) << c.line;
        EXPECT_EQ(f.FileVersion != 0, c.versioned) << c.line;
    }
}

TEST(SetupListReader, SkippedLinesAndSections)
{
    InstallList list;
    const SetupListResult r = ReadSetupList("Title=before any section\n"
                                            "[global]\nTitle=lower-case header\n"
                                            "[Other] trailing text\nA.dll,,0,0,0,0\n"
                                            "[Global] ignored text\n  // comment\n\n\tTitle = t \t\n"
                                            "[Files]\n//x,,9,0,0,0\nA.dll,,0,0,0,0\n",
                                            list);
    EXPECT_EQ(r.status, 1) << r.error;
    EXPECT_EQ(list.Title, "t");
    EXPECT_EQ(list.FileCount(), 1);
}

TEST(SetupListReader, LinesThatEndTheReadingKeepWhatCameBefore)
{
    struct Case {
        const char* text;
        int line;
        int files;
    };
    // The faults are a header without "]", a line without "=", an empty key or value, a
    // destination type outside 0 to 2, an overflowing number, and fewer than six fields. Title t
    // and any file read before the fault stay in the list.
    const Case cases[] = {
        {"[Global]\nTitle=t\n[Files\nA.dll,,0,0,0,0\n", 3, 0}, // header without "]"
        {"[Global]\nTitle=t\nno equals sign\nTitle=u\n", 3, 0},
        {"[Global]\nTitle=t\n=value\n", 3, 0}, // empty key
        {"[Global]\nTitle=t\nGroup=\n", 3, 0}, // empty value
        {"[Global]\nTitle=t\n[Files]\nA.dll,,0,0,0,0\nB.dll,,3,0,0,0\nC.dll,,0,0,0,0\n", 5, 1},
        {"[Global]\nTitle=t\n[Files]\nA.dll,,0,0,0,0\nB.dll,,-1,0,0,0\n", 5, 1},
        {"[Global]\nTitle=t\n[Files]\nA.dll,,0,0,0,0\nB.dll,,99999999999,0,0,0\n", 5, 1},
        {"[Global]\nTitle=t\n[Files]\nA.dll,,0,0,0,0\nB.dll,,0,0,0\n", 5, 1}, // four commas
    };
    for (const Case& c : cases) {
        InstallList list;
        const SetupListResult r = ReadSetupList(c.text, list);
        EXPECT_EQ(r.status, 0) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(list.Title, "t") << c.text;
        EXPECT_EQ(list.FileCount(), c.files) << c.text;
    }
}

TEST(SetupListReader, UnsafeNamesRefuseTheWholeList)
{
    // File and target names must be plain names without a folder part or drive, and the group and
    // icon descriptions may not climb out with ".." or start at the root.
    const char* lines[] = {
        "[Files]\n../evil.so,,0,0,0,0\n",
        "[Files]\n/etc/passwd,,0,0,0,0\n",
        "[Files]\nsub/a.dll,,0,0,0,0\n", // the archive has no folders
        "[Files]\na.dll,..\\..\\a.dll,0,0,0,0\n",
        "[Files]\na.dll,/usr/lib/a.dll,0,0,0,0\n",
        "[Files]\na.dll,C:\\Windows\\a.dll,0,0,0,0\n",
        "[Files]\n,,0,0,0,0\n", // no file name at all
        "[Global]\nGroup=..\\..\\etc\n",
        "[Global]\nGroup=/etc\n",
        "[Global]\nIcon=a.exe,../../x\n",
        "[Global]\nIcon=a.exe,..\n",
    };
    for (const char* text : lines) {
        InstallList list;
        // Unlike status 0, the Title read before the unsafe line is discarded too.
        const SetupListResult r = ReadSetupList(std::string("[Global]\nTitle=t\n") + text, list);
        EXPECT_EQ(r.status, -1) << text;
        EXPECT_FALSE(r.error.empty()) << text;
        EXPECT_TRUE(list.Title.empty()) << text;
        EXPECT_EQ(list.FileCount(), 0) << text;
    }
}

TEST(SetupListReader, FindIconEntryIgnoresCaseAndTakesTheFirst)
{
    InstallList list;
    // The third icon name is given in a single-byte encoding and is converted on reading; looking
    // it up by its UTF-8 capital form still matches.
    ReadSetupList("[Global]\nIcon=Torvo.exe,One\nIcon=TORVO.EXE,Two\nIcon=\xC9tude.exe,Three\n", list);
    ASSERT_NE(list.FindIconEntry("torvo.EXE"), nullptr);
    // Two entries that differ only in case both stay, and lookup returns the first.
    EXPECT_EQ(list.FindIconEntry("torvo.EXE")->description, "One");
    ASSERT_NE(list.FindIconEntry("\xC3\x89TUDE.exe"), nullptr); // accented capital folds too
    EXPECT_EQ(list.FindIconEntry("viewer.exe"), nullptr);
}

TEST(SetupListReader, FileThatCannotBeOpenedLeavesTheListEmpty)
{
    InstallList list;
    // The stale title is cleared even though the file cannot be opened.
    list.Title = "stale";
    const SetupListResult r = ReadSetupListFile("/nonexistent/setup.lst", list);
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.error.find("cannot open"), std::string::npos);
    EXPECT_TRUE(list.Title.empty());

    const auto path = std::filesystem::temp_directory_path() / "setup_tests_setup.lst";
    // Written in binary mode so that the CR LF line ends reach the file unchanged.
    std::ofstream(path, std::ios::binary) << kShipped;
    EXPECT_EQ(ReadSetupListFile(path.string(), list).status, 1);
    EXPECT_EQ(list.FileCount(), 10);
    std::filesystem::remove(path);
}

} // namespace
