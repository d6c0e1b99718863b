/*
 * Tests CLDBReader, which reads the language file that VlgBuilder writes. The file starts with a
 * length word at offset 0, stored XORed with kLengthMask, and has a 16-bit language count at bytes
 * 8 and 9. From offset 10 come 28-byte language records, which point to per-language blocks of
 * faces and texts. Helpers build a two-language image and patch 32-bit little-endian words in it,
 * so that each damage case changes one thing. The cases cover loading from a file or from bytes,
 * the font rebuild hook, fallback to the first language, refusing damage while keeping the earlier
 * load, the language choice in the settings store, the empty reader, and the shipped file.
 */
#include "shell/CLDBReader.h"
#include "shell/VlgBuilder.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using torvo::CLDBReader;
using torvo::VlgBuilder;

namespace
{

// Lines of the form id, tab, text; id 0 is the language's name. German has no text 7 and leaves
// text 5 empty.
const char kEnglish[] = "@face0 Liberation Sans\n@face1 Liberation Sans\n@face2 DejaVu Sans\n"
                        "0\tEnglish\n1\tYes\n2\tNo\n5\tOK\n7\tOnly in English\n";
const char kGerman[] = "@charset 0\n@face0 DejaVu Sans\n@face1 Liberation Sans\n@face2 Liberation Sans\n"
                       "0\tDeutsch\n1\tJa\n2\tNein\n5\t\n";

std::vector<uint8_t> TwoLanguages()
{
    VlgBuilder b;
    EXPECT_TRUE(b.AddTable(kEnglish, "en.txt")) << b.Error();
    EXPECT_TRUE(b.AddTable(kGerman, "de.txt")) << b.Error();
    return b.Build();
}

// Reads a little-endian 32-bit word at the given byte offset.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Rewrites the length word so that only the damage under test makes the file bad.
void FixLength(std::vector<uint8_t>& b)
{
    // A valid length word is the file's size XORed with the mask.
    Put32(b, 0, static_cast<uint32_t>(b.size()) ^ CLDBReader::kLengthMask);
}

bool Load(CLDBReader& db, const std::vector<uint8_t>& bytes)
{
    return db.LoadFromBytes(bytes.data(), bytes.size());
}

// Record i's fields: 10 + 28 i + field offset.
constexpr size_t Record(size_t i, size_t field)
{
    // For example, Record(1, 8) is 46, the block offset of the second language.
    return 10 + 28 * i + field;
}

} // namespace

TEST(CLDBReader, ReadsWhatTheBuilderWritesFromAFile)
{
    torvo::test::TempDir dir;
    const std::vector<uint8_t> image = TwoLanguages();
    const auto path = dir / "Torvo.vlg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

    CLDBReader db;
    int rebuilds = 0;
    std::u16string face0;
    // The hook fires once per face change: on load with the English faces, and again when German
    // is selected.
    db.SetFontRebuildHook([&](const CLDBReader& r) {
        ++rebuilds;
        face0 = r.FaceName(0);
    });
    ASSERT_TRUE(db.Load(path.string()));
    EXPECT_EQ(db.LanguageCount(), 2);
    EXPECT_EQ(db.TextCount(), 7);
    EXPECT_EQ(db.CurrentLanguage(), 0);
    EXPECT_EQ(db.LanguageName(1), u"Deutsch");
    EXPECT_EQ(db.GetText(1), u"Yes");
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(face0, u"Liberation Sans");

    EXPECT_TRUE(db.SelectLanguage(u"Deutsch"));
    EXPECT_EQ(face0, u"DejaVu Sans");
    EXPECT_EQ(db.FaceName(2), u"Liberation Sans");
    EXPECT_EQ(db.GetText(2), u"Nein");
    // Empty in the current language: the first language's text, unless fallback is off.
    EXPECT_EQ(db.GetText(5), u"OK");
    EXPECT_EQ(db.GetText(5, false), u"");
    EXPECT_EQ(db.GetText(7), u"Only in English");
    EXPECT_EQ(db.GetTextOfLanguage(0, 2), u"No");
    EXPECT_EQ(db.GetTextOfLanguage(2, 2), u"");
    // Language indexes 2 and -1 are out of range and give empty text.
    EXPECT_EQ(db.GetTextOfLanguage(-1, 2), u"");
    // Id 0 is the language name rather than a text, 8 is past TextCount, and 3 is in neither
    // table.
    for (int n : {0, 8, -1, 3})
        EXPECT_EQ(db.GetText(n), u"") << n;

    // A failed load keeps the German selection and its texts.
    EXPECT_FALSE(db.Load((dir / "missing.vlg").string()));
    EXPECT_EQ(db.GetText(2), u"Nein");
}

TEST(CLDBReader, SelectionIsExactAndFallsBackToTheFirstLanguage)
{
    CLDBReader db;
    ASSERT_TRUE(Load(db, TwoLanguages()));
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    // The case-sensitive miss returns false and falls back to language 0.
    EXPECT_FALSE(db.SelectLanguage(u"deutsch"));
    EXPECT_EQ(db.CurrentLanguage(), 0);
    EXPECT_EQ(db.CurrentLanguageName(), u"English");
}

TEST(CLDBReader, TextEndsAtItsFirstZeroUnit)
{
    VlgBuilder::Language lang;
    lang.faces = {u"A", u"B", u"C"};
    // The stored text has a zero unit in the middle, and reading stops there.
    lang.texts = {{0, u"Solo"}, {1, std::u16string(u"AB\0CD", 5)}};
    VlgBuilder b;
    ASSERT_TRUE(b.AddLanguage(lang));
    CLDBReader db;
    ASSERT_TRUE(Load(db, b.Build()));
    EXPECT_EQ(db.GetText(1), u"AB");
}

TEST(CLDBReader, RefusesDamagedFilesAndKeepsWhatWasLoaded)
{
    const std::vector<uint8_t> good = TwoLanguages();
    const size_t size = good.size();
    // The block offset of language 1, where its first 16-bit string length lies.
    const uint32_t offset1 = Get32(good, Record(1, 8));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"one byte longer", [](auto& b) { b.push_back(0); }},
        {"one byte shorter", [](auto& b) { b.pop_back(); }},
        {"length word of another file", [](auto& b) { Put32(b, 0, 12345); }},
        {"too short for a length word", [](auto& b) { b.resize(3); }},
        {"no language", [](auto& b) { b[8] = b[9] = 0, FixLength(b); }},
        {"header only", [](auto& b) { b.resize(10), FixLength(b); }},
        {"more language records than the file holds",
         [](auto& b) { b[8] = 0xFF, b[9] = 0x7F, FixLength(b); }},
        {"block offset past the end",
         [size](auto& b) { Put32(b, Record(1, 8), uint32_t(size)), FixLength(b); }},
        {"block offset far past the end", [](auto& b) { Put32(b, Record(0, 8), 0xFFFFFFF0u), FixLength(b); }},
        {"icon past the end", [](auto& b) { Put32(b, Record(1, 4), 0xFFFFFFFFu), FixLength(b); }},
        {"absurd text count", [](auto& b) { Put32(b, Record(0, 20), 0xFFFFFFFFu), FixLength(b); }},
        {"text count beyond the file", [](auto& b) { Put32(b, Record(0, 20), 5000), FixLength(b); }},
        {"string length past the end",
         [offset1](auto& b) { b[offset1] = 0xFF, b[offset1 + 1] = 0xFF, FixLength(b); }},
        {"last text cut off", [](auto& b) { b.resize(b.size() - 2), FixLength(b); }},
    };
    // Each case loads the good image and selects German. The damaged load must then fail and leave
    // the selection, the texts and the language count as they were.
    for (const Case& c : cases) {
        CLDBReader db;
        ASSERT_TRUE(Load(db, good));
        ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        EXPECT_FALSE(Load(db, bad)) << c.name;
        EXPECT_EQ(db.CurrentLanguageName(), u"Deutsch") << c.name;
        EXPECT_EQ(db.GetText(1), u"Ja") << c.name;
        EXPECT_EQ(db.LanguageCount(), 2) << c.name;
    }
}

TEST(CLDBReader, OnlyTheFirstLanguagesTextCountCounts)
{
    std::vector<uint8_t> b = TwoLanguages();
    // The text count is taken from record 0 only.
    Put32(b, Record(1, 20), 1); // a later record's count is ignored
    CLDBReader db;
    ASSERT_TRUE(Load(db, b));
    EXPECT_EQ(db.TextCount(), 7);
    EXPECT_EQ(db.GetTextOfLanguage(1, 2), u"Nein");
}

TEST(CLDBReader, LanguageChoiceLivesInTheSettingsStore)
{
    torvo::test::ScopedSettings settings;
    CLDBReader db;
    ASSERT_TRUE(Load(db, TwoLanguages()));

    // No root group at all: the first language.
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    // Without any root group, the first language is chosen.
    db.SelectSavedLanguage(settings.Store());
    EXPECT_EQ(db.CurrentLanguage(), 0);

    // A root group without LangName changes nothing.
    settings.Store().SetInt("", "Shutdown", 0);
    ASSERT_TRUE(db.SelectLanguage(u"Deutsch"));
    db.SelectSavedLanguage(settings.Store());
    EXPECT_EQ(db.CurrentLanguage(), 1);

    // Saved by one reader, selected by the next (the other programs read the same value).
    db.SaveLanguage(settings.Store());
    EXPECT_EQ(settings.Store().GetString("", "LangName"), "Deutsch");
    CLDBReader next;
    ASSERT_TRUE(Load(next, TwoLanguages()));
    next.SelectSavedLanguage(settings.Store());
    EXPECT_EQ(next.CurrentLanguageName(), u"Deutsch");

    // The comparison is exact: "english" is no language here, so the first one is chosen.
    settings.Store().SetString("", "LangName", "deutsch");
    next.SelectSavedLanguage(settings.Store());
    EXPECT_EQ(next.CurrentLanguage(), 0);
    // A byte string that names no language also falls back to language 0.
    settings.Store().SetString("", "LangName", "\xC3");
    ASSERT_TRUE(next.SelectLanguage(u"Deutsch"));
    next.SelectSavedLanguage(settings.Store());
    EXPECT_EQ(next.CurrentLanguage(), 0);
}

// A reader with nothing loaded gives empty text and faces, and selecting fails.
// SelectSavedLanguage and SaveLanguage change nothing, so LangName is never written.
TEST(CLDBReader, EmptyReaderAnswersEmpty)
{
    torvo::test::ScopedSettings settings;
    CLDBReader db;
    EXPECT_EQ(db.GetText(1), u"");
    EXPECT_EQ(db.FaceName(0), u"");
    EXPECT_FALSE(db.SelectLanguage(u"English"));
    db.SelectSavedLanguage(settings.Store());
    db.SaveLanguage(settings.Store());
    EXPECT_EQ(db.CurrentLanguage(), -1);
    EXPECT_FALSE(settings.Store().GetString("", "LangName"));
}

// Needs TORVO_BIN_DIR. Every language in the shipped file has a name, can be selected by that
// name, and has three non-empty faces.
TEST(CLDBReader, LoadsTheProgramsLanguageFile)
{
    const char* bin = std::getenv("TORVO_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    CLDBReader db;
    ASSERT_TRUE(db.Load(std::string(bin) + "/Torvo.vlg"));
    EXPECT_GT(db.TextCount(), 0);
    for (int i = 0; i < db.LanguageCount(); ++i) {
        EXPECT_FALSE(db.LanguageName(i).empty()) << i;
        EXPECT_TRUE(db.SelectLanguage(db.LanguageName(i))) << i;
        for (int face = 0; face < 3; ++face)
            EXPECT_FALSE(db.FaceName(face).empty()) << i << " face " << face;
    }
}
