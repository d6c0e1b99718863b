// The text rules shared by the save and open dialogs.
#include "screens/SetupNameRules.h"

#include <gtest/gtest.h>

namespace
{

using namespace setupnames;

// Normalize returns whether the text is valid and always writes the trimmed, upper-cased text to
// out, even when it refuses the text, so each case checks both. For example, "  ab\t" loses its
// leading blanks and its tab and becomes "AB". "A B" keeps its inner blank but is invalid. The
// empty string is valid and stays empty.
TEST(SaveOpenRules, NormalizeTrimsCapitalisesAndChecksTheCharacterSet)
{
    struct Case {
        const char* text;
        const char* normalized;
        bool valid;
    };
    const Case cases[] = {
        {"", "", true},
        {"tfd_12", "TFD_12", true},
        {"  ab\t", "AB", true},
        {"[]+-~_09", "[]+-~_09", true},
        {"A B", "A B", false},
        {"WELD.2", "WELD.2", false},
        {"\xc3\xa4", "\xc3\xa4", false}, // a letter outside ASCII
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Normalize(c.text, out), c.valid) << c.text;
        EXPECT_EQ(out, c.normalized) << c.text;
    }
}

// NumberedName pads the number to four digits after the prefix, so 7 gives "TFD_0007". Numbers
// outside 0..9999, shown here by 10000 and -1, give an empty string rather than a name.
TEST(SaveOpenRules, NumberedNamesNeverGrowPastEightCharacters)
{
    EXPECT_EQ(NumberedName("TFD_", 7), "TFD_0007");
    EXPECT_EQ(NumberedName("TFD_", 9999), "TFD_9999");
    // "TFD_10000" cut to eight characters would be the name of record 1000.
    EXPECT_EQ(NumberedName("TFD_", 10000), "");
    EXPECT_EQ(NumberedName("TFD_", -1), "");
}

TEST(SaveOpenRules, FirstFreeNumberSkipsListedNamesWithOrWithoutComments)
{
    EXPECT_EQ(FirstFreeNumber("TFD_", {}), 1);
    // Listed names count as taken whatever their case, with or without the ".tfd" extension or a "
    // (comment)" suffix. Here 1, 2 and 4 are taken, so 3 is the first free number.
    EXPECT_EQ(FirstFreeNumber("TFD_", {"tfd_0001.tfd", "TFD_0002 (WELD-2)", "TFD_0004"}), 3);
    std::vector<std::string> all;
    for (int n = 1; n <= 9999; ++n)
        all.push_back(NumberedName("TFD_", n));
    // Once all 9999 numbered names are taken, -1 says that no number is left.
    EXPECT_EQ(FirstFreeNumber("TFD_", all), -1);
}

TEST(SaveOpenRules, ListEntriesAndTheirNames)
{
    // ListEntry upper-cases the record name, drops its extension, and adds the comment in
    // parentheses only when it is not empty. EntryName strips that suffix again.
    EXPECT_EQ(ListEntry("tfd_0003.tfd", "WELD-2"), "TFD_0003 (WELD-2)");
    EXPECT_EQ(ListEntry("TFD_0003.tfd", ""), "TFD_0003");
    EXPECT_EQ(EntryName("TFD_0003 (WELD-2)"), "TFD_0003");
    EXPECT_EQ(EntryName("TFD_0003"), "TFD_0003");
}

TEST(SaveOpenRules, CommentIsTextUpToTheFirstZeroOfExactly22Bytes)
{
    std::vector<uint8_t> bytes(22, 0);
    EXPECT_EQ(CommentFromBytes(bytes), "");
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUV";
    bytes.assign(full.begin(), full.end());
    EXPECT_EQ(CommentFromBytes(bytes), full);
    bytes[4] = 0;
    EXPECT_EQ(CommentFromBytes(bytes), "ABCD");
    bytes[0] = 0xE9; // Windows-1252 e acute
    // The 0xE9 byte comes back in UTF-8 form as two bytes, followed by the rest of the text up to
    // the zero at index 4.
    EXPECT_EQ(CommentFromBytes(bytes), "\xc3\xa9"
                                       "BCD");
    // A buffer of any length other than 22 bytes gives an empty comment, even though its bytes are
    // text.
    bytes.resize(21);
    EXPECT_EQ(CommentFromBytes(bytes), "");
}

} // namespace
