/*
 * Checks two things: that a language name, spelled in German, English or the language's own form,
 * maps to its locale, and that applying a language installs Qt's own German texts on the running
 * application. The tests also check that a later language replaces the earlier one rather than
 * stacking on it, and that the translation ends when its owner is destroyed.
 */
#include "platform/qt/QtTranslations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

using torvo::QtTranslations;

namespace
{

// QCoreApplication::translate returns the source text itself when no installed translator has an
// entry for it.
QString QtText(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

TEST(QtTranslations, LanguageNamesFromOurFilesFindTheirLocale)
{
    const struct {
        const char* name;
        QLocale::Language language;
    } cases[] = {
        {"Deutsch", QLocale::German},
        {"deutsch", QLocale::German},
        {"German", QLocale::German},
        {"English", QLocale::English},
        {"Français", QLocale::French},
        {"Klingonisch", QLocale::C},
        {"", QLocale::C},
    };
    // Unknown names and the empty string both give QLocale::C.
    for (const auto& c : cases)
        EXPECT_EQ(QtTranslations::LocaleOfLanguage(QString::fromUtf8(c.name)).language(), c.language)
            << c.name;
}

TEST(QtTranslations, GermanTurnsQtsOwnTextsGermanAndEnglishTurnsThemBack)
{
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Checked before Apply, so a missing install fails here with a hint rather than later with
    // English texts.
    ASSERT_TRUE(QFileInfo::exists(QtTranslations::Folder() + QStringLiteral("/qtbase_de.qm")))
        << "Qt's translations are not installed; scripts/install-deps installs them";

    QtTranslations translations;
    ASSERT_TRUE(translations.Apply(QStringLiteral("Deutsch")));
    // A standard button, a key name of the shortcuts and a file dialog's label.
    EXPECT_EQ(QtText("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QtText("QShortcut", "Ctrl"), QStringLiteral("Strg"));
    // Only checked to differ from the English, with no exact German string expected.
    EXPECT_NE(QtText("QFileDialog", "File &name:"), QStringLiteral("File &name:"));

    // Another language replaces the translation rather than stacking on it.
    EXPECT_FALSE(translations.Apply(QStringLiteral("English")));
    EXPECT_EQ(QtText("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QtText("QShortcut", "Ctrl"), QStringLiteral("Ctrl"));

    EXPECT_FALSE(translations.Apply(QStringLiteral("Klingonisch")));
    EXPECT_EQ(QtText("QShortcut", "Ctrl"), QStringLiteral("Ctrl"));

    // Gone with its owner.
    {
        QtTranslations scoped;
        ASSERT_TRUE(scoped.Apply(QStringLiteral("German")));
        EXPECT_EQ(QtText("QShortcut", "Ctrl"), QStringLiteral("Strg"));
    }
    // The translator went with scoped's destructor, so Qt's texts are back to English.
    EXPECT_EQ(QtText("QShortcut", "Ctrl"), QStringLiteral("Ctrl"));
}
