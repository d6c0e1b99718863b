/*
 * Tests the name checks CheckRelativeName and CheckPlainName, which return an empty string for an
 * accepted name and a reason otherwise, and ResolveInside, which resolves a name under a folder
 * into an ok flag, a path and an error. The resolving test builds real links in a temporary tree:
 * links that stay inside the folder are followed, and those that lead out are refused.
 */
#include "setup/SafePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace torvo::setup;
namespace fs = std::filesystem;

namespace
{

TEST(SafePath, RelativeNames)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"a.dll", true},    {"sub/a.dll", true}, {"sub\\a.dll", true}, {"./a.dll", true},
        {"a..b.dll", true}, {"", false},         {".", false},         {"./", false},
        {"..", false},      {"../a", false},     {"a/../b", false},    {"a\\..\\..\\b", false},
        {"/etc/x", false},  {"\\x", false},      {"C:x", false},       {"a\tb", false},
    };
    // Both slash kinds count as separators, so ".." parts written with backslashes are refused as
    // well; a drive-like "C:x" and a tab are refused too.
    for (const auto& c : cases)
        EXPECT_EQ(CheckRelativeName(c.name).empty(), c.ok) << '"' << c.name << '"';
    // Building the string with a length of 3 keeps the embedded NUL, which a plain char pointer
    // would cut off.
    EXPECT_FALSE(CheckRelativeName(std::string("a\0b", 3)).empty());
    EXPECT_FALSE(CheckPlainName("a/b").empty());
    EXPECT_FALSE(CheckPlainName("..").empty());
    // Spaces are allowed in a plain name, while a separator or ".." is not.
    EXPECT_TRUE(CheckPlainName("Velora Torvo Viewer").empty());
}

TEST(SafePath, ResolveInsideFollowsLinksOnlyWithinTheFolder)
{
    const fs::path root = fs::temp_directory_path() / "setup_tests_safepath";
    fs::remove_all(root);
    fs::create_directories(root / "target" / "inner");
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "target" / "escape");
    fs::create_directory_symlink(root / "target" / "inner", root / "target" / "alias");
    std::ofstream(root / "secret") << "x";
    fs::create_symlink(root / "secret", root / "target" / "file.so");

    ResolvedPath r = ResolveInside(root / "target", "a.dll");
    EXPECT_TRUE(r.ok) << r.error;
    // The expectation is canonical because the temporary folder may itself lie behind a link.
    EXPECT_EQ(r.path, fs::canonical(root / "target") / "a.dll");
    // "alias" links to target/inner, so the name resolves to inner/b.dll, even with a backslash
    // separator.
    r = ResolveInside(root / "target", "alias\\b.dll");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, fs::canonical(root / "target" / "inner") / "b.dll");

    // "escape" leaves the folder through a folder link and "file.so" through a file link; both are
    // refused, as are a plain ".." and an absolute name.
    for (const char* name : {"escape/a.dll", "escape\\a.dll", "file.so", "../secret", "/tmp/x"}) {
        r = ResolveInside(root / "target", name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_FALSE(r.error.empty()) << name;
    }
    fs::remove_all(root);
}

} // namespace
