// Names from the instrument become paths only when they are plain names.
#include "viewer/InstrumentFileName.h"

#include <gtest/gtest.h>

using torvo::viewer::CachePathFor;
using torvo::viewer::IsPlainInstrumentName;

// Plain names are the only ones given a cache path: each table row checks IsPlainInstrumentName
// and CachePathFor against the same flag.
TEST(InstrumentFileName, OnlyPlainNamesBecomePaths)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"TFD_0001.tfd", true},
        {"Weld \u00B5m.rcr", true},
        {std::string(60, 'a'), true},
        {std::string(61, 'a'), false},
        {"", false},
        {"..", false},
        {"a..b", false},
        {"../x.tfd", false},
        {"sub/x.tfd", false},
        {"sub\\x.tfd", false},
        {"tab\tname", false},
        {"del\x7F", false},
        {"c1\u0085", false},
        {"nl\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainInstrumentName(c.name), c.plain) << c.name;
        // A refused name gives an empty path, never a path in some other form.
        EXPECT_EQ(CachePathFor("/cache", c.name).empty(), !c.plain) << c.name;
    }
    // An accepted name is joined to the folder with one "/".
    EXPECT_EQ(CachePathFor("/cache", "A.rfd"), "/cache/A.rfd");
}
