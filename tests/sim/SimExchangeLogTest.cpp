// The simulated instrument's exchange log stays bounded however long it runs: past its limit the
// file turns into FILE.1 and a new one starts, and the newest lines are always in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SimTestSupport.h"
#include "sim/SimExchangeLog.h"

namespace torvo::sim::test
{
namespace
{

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SimExchangeLog, TurnsPastItsLimitAndKeepsTheNewestLines)
{
    TempDir dir;
    const std::string path = dir.Path() + "/exchange.log";
    // A log left by an earlier run counts towards the limit.
    std::ofstream(path) << std::string(90, 'o') << "\n";
    SimExchangeLog log;
    ASSERT_TRUE(log.Open(path, 100));
    for (int i = 0; i < 1000; ++i)
        log.Write("exchange " + std::to_string(i) + " 0xA0 ok");
    const std::string now = Read(path), before = Read(path + ".1");
    EXPECT_LE(now.size(), 100u);
    EXPECT_LE(before.size(), 100u);
    EXPECT_NE(now.find("exchange 999 0xA0 ok\n"), std::string::npos);
    EXPECT_EQ(before.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));

    // No limit: everything stays in the one file.
    SimExchangeLog whole;
    ASSERT_TRUE(whole.Open(dir.Path() + "/whole.log", 0));
    for (int i = 0; i < 1000; ++i)
        whole.Write("0123456789");
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/whole.log"), 11000u);
}

} // namespace
} // namespace torvo::sim::test
