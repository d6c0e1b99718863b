#include "FakeInstrument.h"
#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(UsbLibrary, MissingLibraryMeansNoLinkAndSaysWhy)
{
    const auto empty = std::filesystem::temp_directory_path() / "torvo-no-usb-library";
    std::filesystem::create_directories(empty);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadUsbLibraryFrom({empty.string()}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("libmpusbapi.so"), std::string::npos) << err;
    EXPECT_EQ(Instrument(), nullptr);
}

TEST(UsbLibrary, BoundEntryPointsMakeTheOneLink)
{
    FakeInstrument fake;
    UsbEntryPoints partial = FakeInstrument::EntryPoints();
    partial.readInt = nullptr;
    EXPECT_EQ(BindUsbEntryPoints(partial), 0);
    EXPECT_EQ(Instrument(), nullptr);

    ASSERT_EQ(BindUsbEntryPoints(FakeInstrument::EntryPoints()), 1);
    ASSERT_NE(Instrument(), nullptr);
    EXPECT_EQ(Instrument()->EnumerateDevices(), 1);
    FreeUsbLibrary();
    EXPECT_EQ(Instrument(), nullptr);
}
