#include "platform/MemorySettingsStore.h"
#include "platform/qt/QtSettingsStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace torvo;
namespace fs = std::filesystem;

namespace
{

// Runs the same contract against each store.
class SettingsStoreContract : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override
    {
        if (GetParam())
            m_store =
                std::make_unique<QtSettingsStore>(QString::fromStdString((m_dir / "Velora.conf").string()));
        else
            m_store = std::make_unique<MemorySettingsStore>();
    }
    test::TempDir m_dir;
    std::unique_ptr<ISettingsStore> m_store;
};

} // namespace

TEST_P(SettingsStoreContract, ValuesByGroupAndName)
{
    ISettingsStore& s = *m_store;
    EXPECT_FALSE(s.GroupExists(""));
    EXPECT_FALSE(s.GetString("", "LangName"));

    ASSERT_TRUE(s.SetString("", "LangName",
                            "Fran\xC3\xA7"
                            "ais"));
    ASSERT_TRUE(s.SetInt("", "Shutdown", 1));
    ASSERT_TRUE(s.SetString("Probe\\Set", "LastTransLoss", "2.5"));
    ASSERT_TRUE(s.SetString("Probe", "Note", "a, b = c; @d"));
    ASSERT_TRUE(s.SetInt("Probe/Set", "LastDGSProbe", -3));

    EXPECT_EQ(s.GetString("", "LangName"), "Fran\xC3\xA7"
                                           "ais");
    EXPECT_EQ(s.GetInt("", "Shutdown"), 1);
    EXPECT_EQ(s.GetString("", "Shutdown"), "1");
    EXPECT_EQ(s.GetString("Probe/Set", "LastTransLoss"), "2.5");
    EXPECT_FALSE(s.GetInt("Probe/Set", "LastTransLoss")); // not an integer
    EXPECT_EQ(s.GetString("Probe", "Note"), "a, b = c; @d");
    EXPECT_EQ(s.GetInt("/Probe\\Set/", "LastDGSProbe"), -3);
    EXPECT_FALSE(s.GetString("Probe", "LastDGSProbe")); // values stay in their own group
    EXPECT_FALSE(s.GetString("", "langname"));          // names are case-sensitive

    EXPECT_TRUE(s.GroupExists(""));
    EXPECT_TRUE(s.GroupExists("Probe"));
    EXPECT_TRUE(s.GroupExists("Probe\\Set"));
    EXPECT_FALSE(s.GroupExists("Other"));

    for (const char* bad : {"", "a/b", "a\\b"}) {
        EXPECT_FALSE(s.SetString("", bad, "x")) << bad;
        EXPECT_FALSE(s.GetString("", bad)) << bad;
    }

    EXPECT_TRUE(s.Remove("", "LangName"));
    EXPECT_FALSE(s.Remove("", "LangName"));
    EXPECT_FALSE(s.GetString("", "LangName"));
    EXPECT_TRUE(s.Sync());
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreContract, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ini" : "Memory"; });

TEST(QtSettingsStore, LivesUnderTheUserConfigFolderOwnerOnly)
{
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
    {
        auto velora = QtSettingsStore::OpenVelora();
        EXPECT_EQ(velora->FilePath().toStdString(), (dir / "Velora/Velora.conf").string());
        ASSERT_TRUE(velora->SetString("", "LangName", "Deutsch"));
        ASSERT_TRUE(velora->SetInt("", "BlankScreen", 1));
        auto viewer = QtSettingsStore::OpenViewer();
        ASSERT_TRUE(viewer->SetString("", "LastFolder", "/home/x"));
    } // written when the stores go

    const auto perms = fs::status(dir / "Velora/Velora.conf").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(fs::status(dir / "Velora").permissions() & fs::perms::others_all, fs::perms::none);

    auto again = QtSettingsStore::OpenVelora();
    EXPECT_EQ(again->GetString("", "LangName"), "Deutsch");
    EXPECT_EQ(again->GetInt("", "BlankScreen"), 1);
    EXPECT_FALSE(again->GetString("", "LastFolder"));
    EXPECT_EQ(QtSettingsStore::OpenViewer()->GetString("", "LastFolder"), "/home/x");
}

TEST(QtSettingsStore, HandEditedValuesReadSafely)
{
    test::TempDir dir;
    const auto path =
        dir.Write("Velora.conf", "[General]\nLangName=English, UK\nShutdown=yes\nBig=99999999999999999999\n"
                                 "Spaced= 7 \n");
    QtSettingsStore s(QString::fromStdString(path.string()));
    EXPECT_EQ(s.GetString("", "LangName"), "English, UK");
    EXPECT_FALSE(s.GetInt("", "LangName"));
    EXPECT_FALSE(s.GetInt("", "Shutdown"));
    EXPECT_FALSE(s.GetInt("", "Big"));
    EXPECT_EQ(s.GetInt("", "Spaced"), 7);
}

TEST(QtSettingsStore, AFileThatCannotBeParsedIsKeptAsideNotRewritten)
{
    test::TempDir dir;
    const std::string damaged = "[General\nLangName=Deutsch\n";
    const auto path = dir.Write("Velora.conf", damaged);
    {
        QtSettingsStore s(QString::fromStdString(path.string()));
        EXPECT_FALSE(s.GetString("", "LangName"));
        ASSERT_TRUE(s.SetInt("", "Shutdown", 0));
    } // written at the end, as at exit
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().rfind("Velora.conf.damaged-", 0) == 0)
            aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u) << "the damaged file was not kept";
    std::ifstream in(aside[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_EQ(QtSettingsStore(QString::fromStdString(path.string())).GetInt("", "Shutdown"), 0);
}
