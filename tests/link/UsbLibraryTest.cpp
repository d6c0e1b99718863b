/*
 * Tests how the global link returned by Instrument(), and LockStateSource(), come into being and
 * go away. Loading searches a list of directories in order. A miss returns 0, prints the library
 * name to stderr and leaves no link. Binding a set of entry points that lacks readInt fails as a
 * whole. A full set, either the fake's or the built library's, installs the link until
 * FreeUsbLibrary clears both globals. The lock state is read through ReadLockState from an
 * "lckdt.ini" file on the instrument.
 */
#include "link/UsbLibrary.h"
#include "FakeInstrument.h"
#include "link/CUSBInstrument.h"
#include "shell/AppFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(UsbLibrary, MissingLibraryMeansNoLinkAndSaysWhy)
{
    // The directory is created but left empty, so the search finds nothing in it.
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
    // With one entry point missing, the whole set is refused and no link is made.
    partial.readInt = nullptr;
    EXPECT_EQ(BindUsbEntryPoints(partial), 0);
    EXPECT_EQ(Instrument(), nullptr);

    ASSERT_EQ(BindUsbEntryPoints(FakeInstrument::EntryPoints()), 1);
    ASSERT_NE(Instrument(), nullptr);
    EXPECT_EQ(Instrument()->EnumerateDevices(), 1);
    FreeUsbLibrary();
    EXPECT_EQ(Instrument(), nullptr);
}

TEST(UsbLibrary, LoadsTheBuiltLibraryAndInstallsTheLockSource)
{
    const char* libDir = std::getenv("TORVO_LIB_DIR");
    ASSERT_NE(libDir, nullptr);
    // The bogus directory comes first, so success shows the search goes on to TORVO_LIB_DIR, which
    // the environment must provide.
    ASSERT_EQ(LoadUsbLibraryFrom({"/nonexistent", libDir}), 1);
    ASSERT_NE(Instrument(), nullptr);
    ASSERT_NE(LockStateSource(), nullptr);
    FreeUsbLibrary();
    EXPECT_EQ(Instrument(), nullptr);
    EXPECT_EQ(LockStateSource(), nullptr);
}

TEST(UsbLibrary, LockStateComesFromTheInstrumentsLockFile)
{
    FakeInstrument fake;
    ASSERT_EQ(BindUsbEntryPoints(FakeInstrument::EntryPoints()), 1);
    int locked = 1;
    // locked starts at 1, so the checks rest on the return value only: with no file on the fake
    // the result is 0.
    EXPECT_EQ(torvo::ReadLockState(LockStateSource(), locked), 0) << "no lock file";
    fake.PutFile("lckdt.ini", {1, 0, 0});
    EXPECT_EQ(torvo::ReadLockState(LockStateSource(), locked), 1);
    // Reading the file opens a session on the instrument and closes it again, leaving no pipe
    // open.
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0) << "closed again";
    EXPECT_EQ(fake.openPipes, 0);
    fake.PutFile("lckdt.ini", {2});
    EXPECT_EQ(torvo::ReadLockState(LockStateSource(), locked), 0);
    // Even a valid file gives 0 once the fake reports no device to open.
    fake.devices.clear();
    fake.PutFile("lckdt.ini", {1});
    EXPECT_EQ(torvo::ReadLockState(LockStateSource(), locked), 0) << "no instrument";
    FreeUsbLibrary();
    // After FreeUsbLibrary the source is null, and the read still returns 0.
    EXPECT_EQ(torvo::ReadLockState(LockStateSource(), locked), 0);
}
