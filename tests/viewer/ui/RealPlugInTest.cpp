// The host with the built post-processing plug-in (skipped until it is built).
#include "ViewerUiSupport.h"
#include "viewer/PlugInHost.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(RealPlugIn, LoadsRecognisesAndUnloads)
{
    viewer_test::EnsureApp();
    const char* lib = std::getenv("TORVO_BIN_DIR"); // the plug-in lies beside the programs
    // The test is skipped when the plug-in file is not beside the programs in TORVO_BIN_DIR.
    if (!lib || !std::filesystem::exists(std::string(lib) + "/" + torvo::viewer::PlugInTable::kFileName))
        GTEST_SKIP() << "libtorvopp.so is not built";
    torvo::viewer::PlugInTable table;
    std::string why;
    // A non-zero result means slot 0 was loaded. On failure `why` holds the reason, which is
    // printed with the assertion.
    ASSERT_NE(table.LoadPlugIn({lib}, &why), 0) << why;
    EXPECT_EQ(table.Slot(0).typeCount, 8);
    EXPECT_EQ(table.Extensions(),
              (std::vector<std::u16string>{u"tfd", u"tth", u"tcr", u"tdl", u"cdl", u"rfd", u"rth", u"rcr"}));
    EXPECT_FALSE(table.Slot(0).icon16.empty());
    EXPECT_FALSE(table.Slot(0).icon32.empty());
    // Recognize returns the index of the matching extension in the list above, ignoring letter
    // case. ".TFD" gives 0 and ".tdl" gives 3. "a.tfd.bak" ends in "bak", so it gives -1.
    EXPECT_EQ(table.Recognize(u"/r/A.TFD"), 0);
    EXPECT_EQ(table.Recognize(u"/r/a.tdl"), 3);
    EXPECT_EQ(table.Recognize(u"/r/a.tfd.bak"), -1);
    table.SetPrinterName(u"Office");
    table.SetDestinationForAll(torvo::viewer::PlugInTable::kWordDestination);
    // Once slot 0 is unloaded, its library handle reads null.
    table.UnloadPlugIn(0);
    EXPECT_EQ(table.Slot(0).library, nullptr);
}
