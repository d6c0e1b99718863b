/*
 * Tests SetupLogWriter, which writes the setup.log record into a target folder, and ParseSetupLog
 * and ReadSetupLogFile, which read it back into a SetupLog. The fixture gives each test a fresh
 * folder named after the test, holding a "target" subfolder, and removes it afterwards.
 * WriteInstallRecord writes the title, the exe, the files not excluded from uninstall and then the
 * shortcuts, in that order. The tests check the exact bytes with CR LF ends, single-byte text,
 * refused links and the rejection of malformed or cut records.
 */
#include "setup/SetupLog.h"
#include "setup/SetupListReader.h"
#include "setup/SetupLogWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace torvo::setup;
namespace fs = std::filesystem;

namespace
{

class SetupLogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Naming the folder after the test keeps tests apart, and removing it first clears
        // anything an earlier aborted run left.
        m_dir = fs::temp_directory_path() /
                ("setup_tests_log_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "target");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string Contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_dir;
};

// The lines an install of `list` writes, in their order.
void WriteInstallRecord(SetupLogWriter& writer, const InstallList& list,
                        const std::vector<std::string>& shortcuts)
{
    // ASSERT_* inside a void helper returns only from the helper, and the calling test goes on.
    ASSERT_EQ(writer.WriteLine(SetupLogTitleLine(list.Title)), 1);
    ASSERT_EQ(writer.WriteLine(SetupLogExeLine(list.ExeName)), 1);
    // Files marked ExcludeFromUninstall get no line, which is why VUInst.exe is missing from the
    // bytes below.
    for (const InstallFile& f : list.Files)
        if (!f.ExcludeFromUninstall) {
            ASSERT_EQ(writer.WriteLine(SetupLogFileLine(f.DestinationType, f.SharingFlag, f.TargetName)), 1);
        }
    for (const std::string& s : shortcuts)
        ASSERT_EQ(writer.WriteLine(SetupLogShortcutLine(s)), 1);
}

TEST_F(SetupLogTest, RecordOfAnInstallIsByteExactAndReadsBack)
{
    InstallList list;
    ASSERT_EQ(ReadSetupList("[Global]\nTitle=Velora Torvo for PC\nExeName=Torvo.exe\n[Files]\n"
                            "Torvo.exe,,0,0,0,08000000\nX.dll,Y.dll,0,0,0,0\nMHook.dll,,1,1,0,01010000\n"
                            "VUInst.exe,,1,0,1,01010000\n",
                            list)
                  .status,
              1);
    SetupLogWriter writer;
    ASSERT_EQ(writer.Open(m_dir / "target"), 1) << writer.LastError();
    WriteInstallRecord(writer, list,
                       {"/usr/share/applications/Velora Torvo for PC/Velora Torvo Instrument.desktop"});
    ASSERT_EQ(writer.Close(), 1);

    const std::string bytes = Contents(m_dir / "target" / "setup.log");
    // A file line is type, shared mark and target name (Y.dll, not X.dll); a shortcut line is type
    // 3 followed by the full path, and every line ends in CR LF.
    EXPECT_EQ(bytes,
              "Title=Velora Torvo for PC\r\nExe=Torvo.exe\r\n0,0,Torvo.exe\r\n0,0,Y.dll\r\n1,1,MHook.dll\r\n"
              "3,/usr/share/applications/Velora Torvo for PC/Velora Torvo Instrument.desktop\r\n");

    SetupLog log;
    const SetupLogResult r = ParseSetupLog(bytes, log);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(log.title, "Velora Torvo for PC");
    EXPECT_EQ(log.exeName, "Torvo.exe");
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[1].name, "Y.dll");
    EXPECT_TRUE(log.entries[2].shared);
    EXPECT_EQ(log.entries[2].type, 1);
    EXPECT_EQ(log.entries[3].type, kShortcutEntry);
}

TEST_F(SetupLogTest, WriterKeepsSingleByteTextAndRefusesWhatItCannotHold)
{
    SetupLogWriter writer;
    // Writing before Open fails with kNotOpen.
    EXPECT_EQ(writer.WriteLine("x"), SetupLogWriter::kNotOpen);
    ASSERT_EQ(writer.Open(m_dir / "target"), 1);
    // The UTF-8 text is stored one byte per character. A character with no single-byte form, here
    // a three-byte sequence, is refused with kNotWritable and none of that line is written.
    EXPECT_EQ(writer.WriteLine("Title=Pr\xC3\xBC"
                               "fger\xC3\xA4t"),
              1); // ü and ä, one byte each
    EXPECT_EQ(writer.WriteLine("Exe=\xE2\x82\xAC.exe"), SetupLogWriter::kNotWritable); // the euro sign
    EXPECT_NE(writer.LastError().find("cannot hold"), std::string::npos);
    writer.Close();
    EXPECT_EQ(Contents(m_dir / "target" / "setup.log"), "Title=Pr\xFC"
                                                        "fger\xE4t\r\n");

    SetupLog log;
    // Reading converts the single-byte text back to UTF-8.
    ASSERT_TRUE(ParseSetupLog("Title=Pr\xFC"
                              "f\r\nExe=a\r\n",
                              log)
                    .ok);
    EXPECT_EQ(log.title, "Pr\xC3\xBC"
                         "f");
}

TEST_F(SetupLogTest, OpenOverwritesAndRefusesLinksOutOfTheFolder)
{
    // The old contents are longer than the new line, so the check below also shows that Open
    // truncates. The block ends without Close, yet the line is in the file.
    std::ofstream(m_dir / "target" / "setup.log") << "old contents that are longer";
    {
        SetupLogWriter writer;
        ASSERT_EQ(writer.Open(m_dir / "target"), 1);
        writer.WriteLine("Title=t");
    }
    EXPECT_EQ(Contents(m_dir / "target" / "setup.log"), "Title=t\r\n");

    fs::remove(m_dir / "target" / "setup.log");
    std::ofstream(m_dir / "outside.txt") << "keep";
    // setup.log is replaced by a link to a file outside the target. Open refuses it with
    // kCannotCreate, and the outside file keeps its text.
    fs::create_symlink(m_dir / "outside.txt", m_dir / "target" / "setup.log");
    SetupLogWriter writer;
    EXPECT_EQ(writer.Open(m_dir / "target"), SetupLogWriter::kCannotCreate);
    EXPECT_NE(writer.LastError().find("link"), std::string::npos);
    EXPECT_EQ(Contents(m_dir / "outside.txt"), "keep");

    // The same writer can try Open again after a failed Open, and a missing folder fails too.
    EXPECT_EQ(writer.Open(m_dir / "missing-folder"), SetupLogWriter::kCannotCreate);
    EXPECT_FALSE(writer.LastError().empty());
}

TEST(SetupLogParse, BadOrTruncatedLogsAreRefused)
{
    struct Case {
        const char* bytes;
        int line;
    };
    const Case cases[] = {
        {"", 0},
        {"Title=t\r\n", 0},                          // no Exe line
        {"Title=t\r\nExe=a.exe\r\n0,0,Torvo.ex", 0}, // cut inside a line
        {"Exe=a.exe\r\nTitle=t\r\n", 1},
        {"Title=t\r\nExename=a\r\n", 2},
        {"Title=t\r\nExe=a\r\n4,0,x\r\n", 3}, // unknown type
        {"Title=t\r\nExe=a\r\n0,2,x\r\n", 3}, // shared mark other than 0 or 1
        {"Title=t\r\nExe=a\r\n0,0,\r\n", 3},  // no name
        {"Title=t\r\nExe=a\r\n0,0,../../etc/passwd\r\n", 3},
        {"Title=t\r\nExe=a\r\n1,0,/lib/x.so\r\n", 3},
        {"Title=t\r\nExe=a\r\n3,relative.desktop\r\n", 3},
        {"Title=t\r\nExe=a\r\n3,/\r\n", 3},
        {"Title=t\r\nExe=a\r\n3,/usr/share/../../etc/x\r\n", 3},
        {"Title=t\r\nExe=a\r\n\r\n", 3}, // empty line in the middle of the record
    };
    for (const Case& c : cases) {
        SetupLog log;
        log.title = "stale";
        const SetupLogResult r = ParseSetupLog(c.bytes, log);
        EXPECT_FALSE(r.ok) << c.bytes;
        EXPECT_EQ(r.line, c.line) << c.bytes;
        EXPECT_FALSE(r.error.empty()) << c.bytes;
        // Any failure empties the log, including the stale title.
        EXPECT_TRUE(log.title.empty() && log.entries.empty()) << c.bytes;
    }
    SetupLog log;
    // Empty values and LF-only line ends are still accepted.
    EXPECT_TRUE(ParseSetupLog("Title=\nExe=\n", log).ok); // an empty title is still a record (LF alone too)
    EXPECT_FALSE(ReadSetupLogFile("/nonexistent/setup.log", log).ok);
}

} // namespace
