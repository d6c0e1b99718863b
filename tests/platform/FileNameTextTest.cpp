#include "platform/Utf.h"

#include <gtest/gtest.h>

using namespace torvo;

// Every byte string comes back from its UTF-16 form unchanged, and names that differ in their bytes
// differ in UTF-16; the shown form puts U+FFFD where a byte is no character.
TEST(FileNameText, EveryNameKeepsItsBytesThroughUtf16)
{
    const struct {
        std::string bytes;
        std::u16string shown;
    } cases[] = {
        {"flaw.tfd", u"flaw.tfd"},
        {"\xC3\xA4rger.tfd", u"\u00E4rger.tfd"},
        {"\xF0\x9F\x98\x80.tfd", u"\U0001F600.tfd"},
        {"\xFF\xFE\xC3(bad.tfd", u"\uFFFD\uFFFD\uFFFD(bad.tfd"},
        {"\xEF\xBF\xBD(bad.tfd", u"\uFFFD(bad.tfd"}, // U+FFFD itself, well formed
        {"\xED\xB3\xBF", u"\uFFFD\uFFFD\uFFFD"},     // an encoded stand-in is three bad bytes
        {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong form
        {"end\xE2\x82", u"end\uFFFD\uFFFD"},         // cut short
    };
    std::vector<std::u16string> seen;
    for (const auto& c : cases) {
        const std::u16string text = FileNameToUtf16(c.bytes);
        EXPECT_EQ(FileNameFromUtf16(text), c.bytes) << c.bytes;
        EXPECT_EQ(ShownFileName(text), c.shown) << c.bytes;
        for (const std::u16string& other : seen)
            EXPECT_NE(text, other) << c.bytes;
        seen.push_back(text);
    }
    // A surrogate that stands for no byte is written as U+FFFD.
    EXPECT_EQ(FileNameFromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
