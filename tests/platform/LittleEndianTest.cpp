// The one little-endian writer: the bytes it puts are the ones the reader takes back, lowest first,
// at any position.
#include "platform/LittleEndian.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LittleEndian, WritesLowestByteFirstAndReadsBack)
{
    uint8_t b[11] = {};
    le::WriteU16(b + 1, 0xA1B2);
    le::WriteI32(b + 3, -2);
    le::WriteF32(b + 7, 1.5f); // 0x3FC00000
    const std::vector<uint8_t> want{0, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(std::vector<uint8_t>(b, b + 11), want);
    EXPECT_EQ(le::ReadU16(b + 1), 0xA1B2);
    EXPECT_EQ(le::ReadI32(b + 3), -2);
    EXPECT_EQ(le::ReadF32(b + 7), 1.5f);

    std::vector<uint8_t> out{9};
    le::AppendU16(out, 0x0102);
    le::AppendU32(out, 0x03040506);
    le::AppendF32(out, -0.0f);
    EXPECT_EQ(out, (std::vector<uint8_t>{9, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0, 0, 0, 0x80}));
    EXPECT_EQ(le::Byte(0x03040506, 3), 0x03);
}
