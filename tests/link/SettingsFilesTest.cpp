/*
 * Tests reading and rewriting the two small settings files, Init.ini and Log.ini, over the link
 * against the fake file store. Each test puts bytes into the fake, opens the link, then checks
 * both the parsed values and the exact bytes left in the store.
 */
#include "LinkFixture.h"

#include "link/InitIniFile.h"
#include "link/LogIniFile.h"

TEST_F(LinkTest, InitIniUnitChangeKeepsTheTail)
{
    std::vector<uint8_t> init = Pattern(24);
    // A first byte of 2 with a zero second byte is what makes Imperial() report true below.
    init[0] = 2;
    init[1] = 0;
    fake.PutFile("Init.ini", init);
    Open();
    InitIniFile file;
    ASSERT_TRUE(file.Read(link.Files()));
    EXPECT_TRUE(file.Imperial());
    // The Corrosion cursor at index 3 is the little-endian 16-bit value in bytes 16 and 17.
    EXPECT_EQ(file.Cursor(MeasuringFamily::Corrosion, 3), static_cast<int16_t>(init[16] | (init[17] << 8)));
    EXPECT_EQ(file.Layout(MeasuringFamily::Thickness), init[18]);

    // The change to Metric zeroes the first 20 bytes, sets bytes 18 and 19 to 1 and keeps bytes 20
    // to 23 as they were.
    EXPECT_EQ(InitIniFile::ChangeUnit(link.Files(), UnitSystem::Metric), 1);
    std::vector<uint8_t> expected(20, 0);
    expected[18] = expected[19] = 1;
    expected.insert(expected.end(), init.begin() + 20, init.end());
    EXPECT_EQ(*fake.File("Init.ini"), expected);
}

TEST_F(LinkTest, ShortOrAbsentInitIniIsNeverWritten)
{
    // With no Init.ini, reads fail with zero defaults and ChangeUnit returns 0 without creating
    // the file.
    Open();
    InitIniFile file;
    EXPECT_FALSE(file.Read(link.Files()));
    EXPECT_FALSE(file.Imperial());
    EXPECT_EQ(file.Cursor(MeasuringFamily::Thickness, 0), 0);
    EXPECT_EQ(InitIniFile::ChangeUnit(link.Files(), UnitSystem::Imperial), 0);
    EXPECT_FALSE(fake.File("Init.ini"));

    // A 3-byte file is too short: Read fails and ChangeUnit leaves its bytes untouched.
    fake.PutFile("Init.ini", {1, 0, 5});
    EXPECT_FALSE(file.Read(link.Files()));
    EXPECT_EQ(file.Layout(MeasuringFamily::Corrosion), 0);
    EXPECT_EQ(InitIniFile::ChangeUnit(link.Files(), UnitSystem::Metric), 0);
    EXPECT_EQ(*fake.File("Init.ini"), (std::vector<uint8_t>{1, 0, 5}));
}

TEST_F(LinkTest, LogIniReadsAndRewrites)
{
    Open();
    EXPECT_FALSE(LogIniFile::Read(link.Files()).Recording());
    fake.PutFile("Log.ini", {1});
    EXPECT_TRUE(LogIniFile::Read(link.Files()).Recording());
    // A one-byte file still reads as recording, and the missing log number defaults to 0.
    EXPECT_EQ(LogIniFile::Read(link.Files()).LogNumber(), 0) << "second byte missing";
    EXPECT_EQ(LogIniFile::Write(link.Files(), 1, 12), 1);
    const LogIniFile back = LogIniFile::Read(link.Files());
    EXPECT_TRUE(back.Recording());
    EXPECT_EQ(back.LogNumber(), 12);
    EXPECT_EQ(LogIniFile::Write(link.Files(), 0, 0), 1);
    // Writing 0 and 0 leaves exactly two bytes, the recording flag and then the log number.
    EXPECT_EQ(*fake.File("LOG.INI"), (std::vector<uint8_t>{0, 0}));
}
