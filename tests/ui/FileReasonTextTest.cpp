// Why a file could not be used, as the helpers give it for standard error, in the operator's
// language in a box.
#include "ui/ControlsTestSupport.h"

#include "shell/CLDBReader.h"
#include "shell/ui/ControlEnvironment.h"
#include "support/TempDir.h"
#include "support/TestLanguage.h"
#include "torvo/KeptSetupFile.h"
#include "torvo/ui/FileReasonText.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

class FileReason : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        controls_test::EnsureApp();
        controls_test::LoadProgramLanguage();
        environment.language = &torvo::LanguageDb();
        controls::ProvideEnvironment(owner, &environment);
    }
    void TearDown() override
    {
        controls::ProvideEnvironment(owner, nullptr);
        torvo::LanguageDb().SelectLanguage(torvo::LanguageDb().LanguageName(0));
    }
    QString German(const std::string& english)
    {
        EXPECT_TRUE(torvo::LanguageDb().SelectLanguage(u"Deutsch"));
        return FileReasonText(&owner, english);
    }

    controls_test::AppFirst app;
    controls::ControlEnvironment environment{};
    QWidget owner;
    torvo::test::TempDir tmp;
};

// Each part between ": " is looked up on its own: the helpers' reasons, the system's reasons (in
// English or in the process's locale), a reason with a name in it; names stay as they are.
TEST_F(FileReason, ReadsInTheOperatorsLanguagePartByPart)
{
    const struct {
        std::string english;
        const char* german;
    } cases[] = {
        {"/home/a/kept-setups/set-aside: not a folder", "/home/a/kept-setups/set-aside: kein Ordner"},
        {"too large", "zu groß"},
        {"no folder for kept set-ups", "kein Ordner für aufbewahrte Einstellungen"},
        {"/k/FLAW.kept: cannot create a file in the folder: Permission denied",
         "/k/FLAW.kept: im Ordner kann keine Datei angelegt werden: Keine Berechtigung"},
        {"cannot write /k/FLAW.kept: No space left on device",
         "/k/FLAW.kept kann nicht geschrieben werden: Kein Speicherplatz mehr auf dem Datenträger"},
        {"/k is a folder", "/k ist ein Ordner"},
        {std::strerror(ENOENT), "Datei oder Ordner nicht gefunden"},
        {"Address already in use", "Die Adresse wird bereits verwendet"},
        // What the tables do not know stays, around what they do.
        {"/k/x: Exec format error", "/k/x: Exec format error"},
        {"not a folder at all: too large", "not a folder at all: zu groß"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(German(c.english), QString::fromUtf8(c.german)) << c.english;
    // In English, and for standard error (no owner), the text is as it was.
    ASSERT_TRUE(torvo::LanguageDb().SelectLanguage(u"English"));
    for (const auto& c : cases) {
        EXPECT_EQ(FileReasonText(&owner, c.english), QString::fromStdString(c.english));
        EXPECT_EQ(FileReasonText(nullptr, c.english), QString::fromStdString(c.english));
    }
}

// The reasons the kept set-up's file helpers really give, each read whole in German: no English
// word of theirs reaches the box.
TEST_F(FileReason, TheKeptFilesReasonsAreAllTranslated)
{
    const fs::path root = tmp.Path();
    std::vector<std::pair<std::string, std::string>> seen; // (English, what the helper was asked)
    std::string error, moved;
    std::vector<uint8_t> bytes;

    // A file where the folder goes.
    std::ofstream(root / "blocked") << "x";
    EXPECT_FALSE(torvo::WriteKeptSetupFile((root / "blocked" / "FLAW.kept").string(), {1}, error));
    seen.emplace_back(error, "a file where the folder goes");
    EXPECT_FALSE(torvo::ReadKeptSetupFile((root / "blocked" / "FLAW.kept").string(), bytes, error));
    seen.emplace_back(error, "read from a file where the folder goes");
    // A file far larger than a kept set-up.
    {
        std::ofstream big(root / "big.kept", std::ios::binary);
        big << std::string(2 << 20, 'x');
    }
    EXPECT_FALSE(torvo::ReadKeptSetupFile((root / "big.kept").string(), bytes, error));
    seen.emplace_back(error, "a file too large");
    // Missing.
    EXPECT_FALSE(torvo::ReadKeptSetupFile((root / "none.kept").string(), bytes, error));
    seen.emplace_back(error, "a missing file");
    // No folder to set aside in, and one that a file holds.
    EXPECT_FALSE(torvo::SetKeptSetupFileAside((root / "big.kept").string(), "", "FLAW", moved, error));
    seen.emplace_back(error, "no set-aside folder");
    EXPECT_FALSE(torvo::SetKeptSetupFileAside((root / "big.kept").string(), (root / "blocked").string(),
                                              "FLAW", moved, error));
    seen.emplace_back(error, "a file where the set-aside folder goes");

    for (const auto& [english, what] : seen) {
        ASSERT_FALSE(english.empty()) << what;
        const QString german = German(english);
        // Whatever is left of the English text is the path.
        QString rest = german;
        rest.remove(QString::fromStdString(root.string()));
        for (const char* word : {"not", "folder", "too", "large", "cannot", "file", "such", "No "})
            EXPECT_FALSE(rest.contains(QLatin1String(word))) << what << ": " << german.toStdString();
        EXPECT_NE(german, QString::fromStdString(english)) << what;
    }
}

} // namespace
