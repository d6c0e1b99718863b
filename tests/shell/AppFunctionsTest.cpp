/*
 * Tests the free helpers of shell/AppFunctions: rounding, absolute value, trimming decimal zeros,
 * length conversion between units, numbered file names, folder deletion that does not follow
 * links, encoder lookup by MIME type, reading the lock state, and the remote parameter relay. Two
 * small fakes stand in for the lock source and the parameter sink, and they record what they are
 * asked.
 */
#include "shell/AppFunctions.h"
#include "shell/IRemoteParameterSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace torvo;
namespace fs = std::filesystem;

TEST(AppFunctions, RoundHalfAwayFromZero)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Halves go away from zero (2.5 gives 3, -2.5 gives -3). The largest double below 0.5 gives 0,
    // where adding 0.5 and truncating would give 1. Values beyond int32, and the infinities, clamp
    // to its limits, and NaN gives 0.
    const std::pair<double, int32_t> cases[] = {
        {11392.5, 11393},
        {0.5, 1},
        {-0.5, -1},
        {1.49999, 1},
        {-1.5, -2},
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {0.0, 0},
        {-0.0, 0},
        {0.49999999999999994, 0},
        {-0.49999999999999994, 0},
        {1e300, kMax},
        {-1e300, kMin},
        {2147483646.5, kMax},
        {-2147483648.4, kMin},
        {2147483647.6, kMax},
        {INFINITY, kMax},
        {-INFINITY, kMin},
        {NAN, 0},
    };
    for (auto [x, want] : cases)
        EXPECT_EQ(RoundHalfAway(x), want) << x;
}

TEST(AppFunctions, AbsValueNeverOverflows)
{
    EXPECT_EQ(AbsValue(-7), 7);
    EXPECT_EQ(AbsValue(7), 7);
    // The magnitude of INT32_MIN does not fit in int32, so the result is clamped to the maximum.
    EXPECT_EQ(AbsValue(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::max());
}

TEST(AppFunctions, TrimDecimalZeros)
{
    // Trailing zeros after the point go, and then the point itself. Strings without a point, such
    // as "100", are left alone, and ".0" ends empty. The same holds for u16string.
    const std::pair<std::string, std::string> cases[] = {
        {"12.500", "12.5"}, {"12.000", "12"},  {"120", "120"}, {"100", "100"}, {"0.0", "0"},
        {".0", ""},         {"-0.50", "-0.5"}, {"", ""},       {"1.", "1"},    {"10.01", "10.01"},
    };
    for (const auto& [in, want] : cases) {
        std::string s = in;
        TrimDecimalZeros(s);
        EXPECT_EQ(s, want) << in;
    }
    std::u16string w = u"3.1400";
    TrimDecimalZeros(w);
    EXPECT_EQ(w, u"3.14");
}

TEST(AppFunctions, ConvertLength)
{
    // The second resolution is used when the last argument is true: 1 inch gives 120 px instead of
    // 96. For example, 25.4 mm is 1 inch, which is 72 pt, and 12 pt is a sixth of an inch, which
    // is 16 px at 96.
    const GraphicsResolution screen{96.0f, 120.0f};
    EXPECT_EQ(ConvertLength(25.4f, screen, UnitMillimeter, UnitPoint, false), 72.0f);
    EXPECT_EQ(ConvertLength(1.0f, screen, UnitInch, UnitPixel, false), 96.0f);
    EXPECT_EQ(ConvertLength(1.0f, screen, UnitInch, UnitPixel, true), 120.0f);
    EXPECT_FLOAT_EQ(ConvertLength(12.0f, screen, UnitPoint, UnitPixel, false), 16.0f);
    EXPECT_FLOAT_EQ(ConvertLength(96.0f, screen, UnitPixel, UnitMillimeter, false), 25.4f);
    // Same unit, unknown units and a surface without resolution leave the value alone.
    EXPECT_EQ(ConvertLength(5.0f, screen, UnitPoint, UnitPoint, false), 5.0f);
    // Unit numbers that are not known units leave the value as it was.
    EXPECT_EQ(ConvertLength(5.0f, screen, 1, UnitPoint, false), 5.0f);
    EXPECT_EQ(ConvertLength(5.0f, screen, UnitPoint, 5, false), 5.0f);
    EXPECT_EQ(ConvertLength(5.0f, GraphicsResolution{0, 0}, UnitPixel, UnitPoint, false), 5.0f);
}

// The number is zero-padded so that prefix and digits make eight characters: "RTH_" takes four
// digits and "A" takes seven. A trailing slash on the folder gives no double slash, and a missing
// folder still yields a name.
TEST(AppFunctions, MakeNextFileNameTakesTheFirstGap)
{
    test::TempDir dir;
    dir.Write("RTH_0001.rth", "");
    dir.Write("RTH_0003.rth", "");
    const std::string folder = dir.Path().string();
    EXPECT_EQ(MakeNextFileName(folder, "RTH_", "rth"), folder + "/RTH_0002.rth");
    EXPECT_EQ(MakeNextFileName(folder + "/", "RTH_", "rth"), folder + "/RTH_0002.rth");
    EXPECT_EQ(MakeNextFileName(folder, "TFD_", "tfd"), folder + "/TFD_0001.tfd");
    EXPECT_EQ(MakeNextFileName(folder, "A", "x"), folder + "/A0000001.x");
    // A prefix of eight or more characters still gets one digit, never padding or a sign.
    EXPECT_EQ(MakeNextFileName(folder, "LONGNAME_", "x"), folder + "/LONGNAME_1.x");
    // A dangling link occupies its name.
    fs::create_symlink(dir / "nowhere", dir / "RTH_0002.rth");
    // RTH_0001 and RTH_0003 exist and the dangling link holds 0002, so 0004 is the first free
    // number.
    EXPECT_EQ(MakeNextFileName(folder, "RTH_", "rth"), folder + "/RTH_0004.rth");
    EXPECT_EQ(MakeNextFileName(folder + "/missing", "TFD_", "tfd"), folder + "/missing/TFD_0001.tfd");
}

// With false, the tree is emptied but its folder stays. With true, the folder goes as well. Links
// inside the tree are removed as links, and their targets stay.
TEST(AppFunctions, DeleteFolderTreeNeverFollowsLinks)
{
    test::TempDir dir;
    const auto keepFile = dir.Write("outside/keep.txt", "keep");
    const auto keepDir = dir / "outside/keepdir";
    dir.Write("outside/keepdir/inner.txt", "inner");
    dir.Write("tree/a.txt", "a");
    dir.Write("tree/sub/b.txt", "b");
    dir.Write("tree/sub/deeper/c.txt", "c");
    fs::create_symlink(keepFile, dir / "tree/link-to-file");
    fs::create_symlink(keepDir, dir / "tree/sub/link-to-folder");
    fs::create_symlink(dir / "outside", dir / "tree/sub/deeper/link-up");

    ASSERT_TRUE(DeleteFolderTree((dir / "tree").string(), false));
    EXPECT_TRUE(fs::is_directory(dir / "tree"));
    EXPECT_TRUE(fs::is_empty(dir / "tree"));
    EXPECT_TRUE(fs::exists(keepFile));
    EXPECT_TRUE(fs::exists(keepDir / "inner.txt"));

    dir.Write("tree/x/y.txt", "y");
    ASSERT_TRUE(DeleteFolderTree((dir / "tree/").string(), true));
    EXPECT_FALSE(fs::exists(dir / "tree"));

    // A folder that is itself a link: the link goes, its target stays.
    fs::create_symlink(dir / "outside", dir / "alias");
    // For a folder that is itself a link, false leaves the link with or without a trailing slash,
    // and true removes only the link.
    EXPECT_TRUE(DeleteFolderTree((dir / "alias").string(), false));
    EXPECT_TRUE(DeleteFolderTree((dir / "alias/").string(), false));
    EXPECT_TRUE(fs::is_symlink(dir / "alias"));
    EXPECT_TRUE(DeleteFolderTree((dir / "alias").string(), true));
    EXPECT_FALSE(fs::is_symlink(dir / "alias"));
    EXPECT_TRUE(fs::exists(keepFile));
    EXPECT_TRUE(fs::exists(keepDir / "inner.txt"));

    EXPECT_TRUE(DeleteFolderTree((dir / "does-not-exist").string(), true));
}

// The index is 0 for bmp, 1 for png and 2 for jpeg, and the format name is filled in when a
// pointer is given. Matching is exact and case-sensitive, and anything else gives -1.
TEST(AppFunctions, GetEncoderClsid)
{
    std::string format;
    EXPECT_EQ(GetEncoderClsid("image/bmp", &format), 0);
    EXPECT_EQ(format, "BMP");
    EXPECT_EQ(GetEncoderClsid("image/png"), 1);
    EXPECT_EQ(GetEncoderClsid("image/jpeg", &format), 2);
    EXPECT_EQ(format, "JPEG");
    for (const char* other : {"image/gif", "IMAGE/BMP", "image/bmp ", ""})
        EXPECT_EQ(GetEncoderClsid(other, &format), -1) << other;
}

namespace
{
struct FakeLockSource : ILockStateSource {
    std::optional<uint8_t> answer;
    int calls = 0;
    std::optional<uint8_t> ReadLockFileFirstByte() override
    {
        ++calls;
        return answer;
    }
};

struct FakeRemoteSink : IRemoteParameterSink {
    std::vector<std::pair<int, float>> got;
    void ParameterChanged(int number, float value) override { got.emplace_back(number, value); }
};
} // namespace

// With no source the result is 0, and locked is set to 0. A first byte of 1 gives 1; any other
// byte, or no byte, gives 0. locked starts at the opposite value each time to show that it is
// always written, and the source is read once per call.
TEST(AppFunctions, ReadLockStateSetsTheProgramsLockState)
{
    int locked = 1;
    EXPECT_EQ(ReadLockState(nullptr, locked), 0); // no instrument link
    EXPECT_EQ(locked, 0);

    FakeLockSource source;
    const std::pair<std::optional<uint8_t>, int> cases[] = {{1, 1}, {0, 0}, {2, 0}, {std::nullopt, 0}};
    for (auto [byte, want] : cases) {
        locked = 1 - want;
        source.answer = byte;
        EXPECT_EQ(ReadLockState(&source, locked), want);
        EXPECT_EQ(locked, want);
    }
    EXPECT_EQ(source.calls, 4);
}

// Calls are forwarded only while a target is set. Calls before SetTarget and after
// SetTarget(nullptr) are dropped without harm.
TEST(AppFunctions, RemoteParameterRelayReachesOnlyItsTarget)
{
    RemoteParameterRelay relay;
    relay.ParameterChanged(4, 1.0f); // no target: nothing to do, nothing breaks
    FakeRemoteSink sink;
    relay.SetTarget(&sink);
    relay.ParameterChanged(4, 13.0f);
    relay.SetTarget(nullptr);
    relay.ParameterChanged(4, 14.0f);
    ASSERT_EQ(sink.got.size(), 1u);
    EXPECT_EQ(sink.got[0], std::make_pair(4, 13.0f));
}
