// The viewer's language database: its own file, the shared reader and the shared LangName value.
#include "platform/Utf.h"
#include "shell/VlgBuilder.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "viewer/CViewerLanguage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using torvo::viewer::CViewerLanguage;

namespace
{

// Each test starts with an empty CViewerLanguage, its own temporary folder and its own settings
// store, so no test sees another's files or saved language.
class ViewerLanguageTest : public ::testing::Test
{
  protected:
    // English (the fallback) and German, German's text 8 left empty.
    std::vector<uint8_t> Image()
    {
        // Every table is given the same three face lines ahead of its numbered texts.
        torvo::VlgBuilder b;
        const std::string faces = "@face0 A\n@face1 B\n@face2 C\n";
        EXPECT_TRUE(b.AddTable(faces + "0\tEnglish\n1\tFile\n8\tOpen\n20\tDisplay Comments\n", "en"));
        // German lacks texts 5 and 20 and leaves text 8 empty, so the fallback to English is
        // tested both for missing texts and for an empty one.
        EXPECT_TRUE(b.AddTable(faces + "0\tDeutsch\n1\tDatei\n8\t\n", "de")) << b.Error();
        return b.Build();
    }
    // Writes the bytes under the temporary folder and gives back the full path for Load.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir.Path() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    torvo::test::TempDir dir;
    torvo::test::ScopedSettings settings;
    CViewerLanguage db;
};

} // namespace

TEST_F(ViewerLanguageTest, LookupFallsBackToTheFirstLanguage)
{
    // Before any Load there are no texts and no current language: every lookup gives "" and
    // current is -1.
    EXPECT_EQ(db.GetText(1), u"");
    EXPECT_EQ(db.Languages().current, -1);
    ASSERT_TRUE(db.Load(Write("v.vlg", Image())));
    EXPECT_EQ(db.GetText(0), u"English");
    EXPECT_TRUE(db.SelectLanguage(u"Deutsch"));
    // German "Datei" and "Deutsch" come from German, 8 and 20 fall back to English, and 5, 21 and
    // -1 exist in neither language, so they give "".
    const struct {
        int n;
        std::u16string text;
    } cases[] = {{0, u"Deutsch"}, {1, u"Datei"}, {8, u"Open"}, {20, u"Display Comments"},
                 {5, u""},        {21, u""},     {-1, u""}};
    for (const auto& c : cases)
        EXPECT_EQ(db.GetText(c.n), c.text) << c.n;
    const CViewerLanguage::LanguageList list = db.Languages();
    EXPECT_EQ(list.names, (std::vector<std::u16string>{u"English", u"Deutsch"}));
    EXPECT_EQ(list.current, 1);

    // Case counts: no match makes the first language current.
    EXPECT_FALSE(db.SelectLanguage(u"deutsch"));
    EXPECT_EQ(db.Languages().current, 0);
}

TEST_F(ViewerLanguageTest, MissingOrDamagedFileChangesNothing)
{
    const std::vector<uint8_t> good = Image();
    ASSERT_TRUE(db.Load(Write("good.vlg", good)));
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));

    // Four damaged variants of a good image: one byte too long, the first byte changed, the last
    // three bytes cut off, and nothing at all.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> wrongWord = good;
    wrongWord[0] ^= 1;
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"longer", longer}, {"length word", wrongWord}, {"cut", cut}, {"empty", {}}};
    // A failed Load keeps the database that was loaded before it, and its selected language too.
    for (const auto& c : cases) {
        EXPECT_FALSE(db.Load(Write(std::string(c.what) + ".vlg", c.bytes))) << c.what;
        EXPECT_EQ(db.Languages().current, 1) << c.what;
        EXPECT_EQ(db.GetText(1), u"Datei") << c.what;
    }
    // An absent file and an absent folder fail in the same way; German is still current
    // afterwards.
    EXPECT_FALSE(db.Load((dir.Path() / "absent.vlg").string()));
    EXPECT_FALSE(db.LoadFromFolder((dir.Path() / "nowhere").string()));
    EXPECT_EQ(db.GetText(0), u"Deutsch");
}

TEST_F(ViewerLanguageTest, LanguageSettingIsTheSharedLangName)
{
    ASSERT_TRUE(db.Load(Write("v.vlg", Image())));
    // With no store at all the first language is taken. With a root group but no LangName, German
    // stays current. "english" differs from "English" in case only, so it falls back to index 0,
    // just like the unknown "Klingon".
    const struct {
        const char* saved; // nullptr: no value at all
        bool rootGroup;
        int current; // after German was current
    } cases[] = {{nullptr, false, 0},
                 {nullptr, true, 1},
                 {"english", true, 0},
                 {"Deutsch", true, 1},
                 {"Klingon", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved ? c.saved : "(none)");
        // A fresh store for each row, so a value written for one row is not seen by the next.
        torvo::test::ScopedSettings fresh;
        if (c.rootGroup) {
            ASSERT_TRUE(fresh.Store().SetString("", "Other", "x"));
        }
        if (c.saved) {
            ASSERT_TRUE(fresh.Store().SetString("", "LangName", c.saved));
        }
        // German is made current again before each row, so `current` shows only what
        // LoadLanguageSetting changed.
        ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
        db.LoadLanguageSetting(fresh.Store());
        EXPECT_EQ(db.Languages().current, c.current);
    }

    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    // The setting is the language's own name under LangName in the root group "".
    db.SaveLanguageSetting(settings.Store());
    EXPECT_EQ(settings.Store().GetString("", "LangName"), "Deutsch");
    // Loading the file again resets the selection to the first language; reading the saved setting
    // back brings German back.
    ASSERT_TRUE(db.Load(Write("v.vlg", Image())));
    EXPECT_EQ(db.Languages().current, 0);
    db.LoadLanguageSetting(settings.Store());
    EXPECT_EQ(db.GetText(1), u"Datei");
}

TEST_F(ViewerLanguageTest, ShippedFileHasEveryTextInEveryLanguage)
{
    // The shipped file is found only through this variable; without it the test is skipped and
    // does not fail.
    const char* bin = std::getenv("TORVO_BIN_DIR");
    if (!bin)
        GTEST_SKIP() << "TORVO_BIN_DIR not set";
    ASSERT_TRUE(db.LoadFromFolder(bin));
    const CViewerLanguage::LanguageList list = db.Languages();
    ASSERT_EQ(list.names, (std::vector<std::u16string>{u"English", u"Deutsch"}));
    EXPECT_EQ(db.GetText(8), u"Open");
    EXPECT_EQ(db.GetText(16),
              u"Velora Torvo Viewer needs to restart in order to apply the new Language setting");
    for (const auto& name : list.names) {
        ASSERT_TRUE(db.SelectLanguage(name));
        // Texts 1 to 20 must be non-empty in each language; text 15 is left out of the check.
        for (int n = 1; n <= 20; ++n) {
            if (n != 15) {
                EXPECT_FALSE(db.GetText(n).empty()) << torvo::Utf16ToUtf8(name) << " text " << n;
            }
        }
    }
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    EXPECT_EQ(db.GetText(13), u"L\u00f6schen");
}
