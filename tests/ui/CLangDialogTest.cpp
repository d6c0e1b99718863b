// The language page over small language databases built in the test.
#include "ui/PagesTestSupport.h"

#include "shell/VlgBuilder.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "support/TestLanguage.h"
#include "torvo/ui/pages/CLangDialog.h"

namespace
{

using namespace pagetest;
using Requests = std::vector<PageExit>;

// `count` languages named L0, L1 ...; language i calls Save "Save<i>" and Cancel "Cancel<i>".
std::vector<uint8_t> Database(int count)
{
    torvo::VlgBuilder builder;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string table = "@face0 Liberation Sans\n@face1 Liberation Sans\n@face2 DejaVu Sans\n"
                                  "0\tL" +
                                  n + "\n4\tSave" + n + "\n6\tCancel" + n + "\n";
        EXPECT_TRUE(builder.AddTable(table, "t" + n + ".txt")) << builder.Error();
    }
    return builder.Build();
}

class LanguagePage : public SimPageTest
{
  protected:
    void Load(int count)
    {
        const auto bytes = Database(count);
        // The database is loaded into the program-wide reader that the page reads, and L1 is
        // selected rather than L0, so a pick or a cancel can be told apart from simply falling
        // back to the first language.
        ASSERT_TRUE(torvo::LanguageDb().LoadFromBytes(bytes.data(), bytes.size()));
        torvo::LanguageDb().SelectLanguage(u"L1");
    }
    int Shown(CLangDialog* d)
    {
        int n = 0;
        // The count runs over every one of the kMaxChoices slots and adds only the visible ones,
        // so spare slots the page hides are not counted; with 13 languages the result stops at 12.
        for (int i = 0; i < CLangDialog::kMaxChoices; ++i)
            n += d->Choice(i)->isVisible();
        return n;
    }
    void TearDown() override
    {
        SimPageTest::TearDown();
        // The base teardown runs first, and then the program's own language database is put back,
        // because this fixture replaced it with the small one built here.
        LoadProgramLanguage(); // the other tests read the program's texts
    }
};

TEST_F(LanguagePage, ListsAtMostTwelveLanguagesInDatabaseOrder)
{
    // Three languages leave slots unused and thirteen overflow them. In both cases L1 was selected
    // by Load, so choice 1 is checked and Save reads "Save1", and the seventh slot sits at (320,
    // 30) whether or not it is shown.
    for (int count : {3, 13}) {
        Load(count);
        CLangDialog* d = Make<CLangDialog>(PageLanguage);
        EXPECT_EQ(Shown(d), std::min(count, 12));
        EXPECT_EQ(d->Choice(2)->text(), QStringLiteral("L2"));
        EXPECT_TRUE(d->Choice(1)->GetCheck());
        EXPECT_FALSE(d->Choice(0)->GetCheck());
        EXPECT_EQ(d->Choice(6)->geometry().topLeft(), QPoint(320, 30));
        EXPECT_EQ(d->SaveButton()->text(), QStringLiteral("Save1"));
    }
}

TEST_F(LanguagePage, PickPreviewsAtOnceAndCancelRestoresWithoutWriting)
{
    Load(3);
    CLangDialog* d = Make<CLangDialog>(PageLanguage);
    // A pick takes effect at once: the current language becomes 2 and the page's own texts follow
    // it before any Save.
    Click(d->Choice(2));
    EXPECT_EQ(torvo::LanguageDb().CurrentLanguage(), 2);
    EXPECT_EQ(d->SaveButton()->text(), QStringLiteral("Save2"));
    EXPECT_EQ(d->CancelButton()->text(), QStringLiteral("Cancel2"));
    EXPECT_EQ(d->Choice(2)->text(), QStringLiteral("L2"));
    EXPECT_TRUE(d->Choice(2)->GetCheck());
    EXPECT_FALSE(d->Choice(1)->GetCheck());
    // A second pick, to L0, followed by Cancel still returns to L1, the language the page was
    // opened in, and not to L2, the one before the last pick; nothing is stored under LangName.
    Click(d->Choice(0));
    Click(d->CancelButton());
    EXPECT_EQ(torvo::LanguageDb().CurrentLanguage(), 1);
    EXPECT_FALSE(settings.Store().GetString("", "LangName").has_value());
    EXPECT_EQ(host.requests, (Requests{PageExit::LanguageBack}));
}

TEST_F(LanguagePage, SaveStoresTheNameAndTheNextStartComesUpInIt)
{
    Load(3);
    CLangDialog* d = Make<CLangDialog>(PageLanguage);
    Click(d->Choice(2));
    Click(d->SaveButton());
    EXPECT_EQ(settings.Store().GetString("", "LangName"), std::optional<std::string>("L2"));
    EXPECT_EQ(host.requests, (Requests{PageExit::LanguageBack}));

    // A separate reader over identical bytes plays the part of the next program start; it finds
    // the stored name "L2" and selects index 2.
    torvo::CLDBReader next;
    const auto bytes = Database(3);
    ASSERT_TRUE(next.LoadFromBytes(bytes.data(), bytes.size()));
    next.SelectSavedLanguage(settings.Store());
    EXPECT_EQ(next.CurrentLanguage(), 2);

    // Save without a pick writes the unchanged language.
    host.requests.clear();
    // The page is opened again over L1, so Save with no pick must overwrite the stored "L2" with
    // "L1".
    torvo::LanguageDb().SelectLanguage(u"L1");
    d = Make<CLangDialog>(PageLanguage);
    Click(d->SaveButton());
    EXPECT_EQ(settings.Store().GetString("", "LangName"), std::optional<std::string>("L1"));
}

} // namespace
