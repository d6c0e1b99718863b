#include "platform/Cp1252.h"
#include "platform/Utf.h"

#include <gtest/gtest.h>

using namespace torvo;

TEST(Cp1252, MapsBothWaysAndMarksTheUnmappable)
{
    const std::pair<std::string, std::string> utf8ToBytes[] = {
        {"Gain 12 dB", "Gain 12 dB"},
        {"\xE2\x82\xAC", "\x80"},           // euro sign
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"}, // é
        {"\xC2\xB5s", "\xB5s"},             // micro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},
        {"\xE4\xB8\xAD", "?"},     // a CJK character has no byte
        {"\xF0\x9F\x98\x80", "?"}, // one code point beyond the BMP: one "?"
        {"a\xC3(b", "a?(b"},       // malformed UTF-8: one "?" for the bad sequence, nothing lost after
        {"\xC0\xAF", "??"},        // overlong form
        {"\xED\xA0\x80", "?"},     // encoded surrogate
        {"\xE2\x82", "?"},         // cut short at the end
    };
    for (const auto& [utf8, bytes] : utf8ToBytes)
        EXPECT_EQ(Utf8ToCp1252(utf8), bytes) << utf8;

    EXPECT_EQ(Utf16ToCp1252(u"\u20AC\u0160\u00FF\u4E2D"), "\x80\x8A\xFF?");
    EXPECT_EQ(Utf16ToCp1252(std::u16string(u"a\xD800"
                                           "b",
                                           3)),
              "a?b"); // unpaired surrogate
    EXPECT_EQ(Cp1252ToUtf8("\x80 \x9F"), "\xE2\x82\xAC \xC5\xB8");
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUnicode(0x81), u'\u0081'); // undefined in the page: kept as its control character
}

TEST(Utf, StrictDecodingAndSafeEncoding)
{
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
    for (const char* bad : {"\xC3", "\xC0\x80", "\xF5\x80\x80\x80", "\xED\xB0\x80", "\x80"})
        EXPECT_FALSE(Utf8ToUtf16(bad)) << bad;
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x\xDC00", 2)), "x\xEF\xBF\xBD");
}
