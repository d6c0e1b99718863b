// The whole chain of instrument arrival and removal: the built USB library watches a simulator
// process's socket, its notices reach the main window, and the tree follows.
#include "ViewerUiSupport.h"
#include "sim/SimDaemon.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/PlugInHost.h"
#include "viewer/ViewerUsbLibrary.h"
#include "viewer/ui/CFSTree.h"
#include "viewer/ui/CVDesk7Dlg.h"
#include "viewer/ui/DeviceNotifier.h"

#include "platform/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>

namespace
{

// Runs the event loop until `done` holds or five seconds have passed.
template <typename F> bool WaitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(InstrumentArrival, SimulatorStartingAndStoppingAddsAndRemovesTheInstrument)
{
    viewer_test::EnsureApp();
    // Both folders come from the environment. Without them the test is skipped rather than failed,
    // because the built USB library and the language file are found there.
    const char* libDir = std::getenv("TORVO_LIB_DIR");
    const char* binDir = std::getenv("TORVO_BIN_DIR");
    if (!libDir || !binDir)
        GTEST_SKIP() << "TORVO_LIB_DIR and TORVO_BIN_DIR are set by ctest";
    torvo::test::TempDir dir;
    const std::string socket = (dir.Path() / "sim.sock").string();
    std::filesystem::create_directories(dir.Path() / "store");
    // The simulator's socket is named through TORVO_USB_SIM before the library is loaded below.
    // Every daemon started in the rounds listens on this same path.
    torvo::test::ScopedEnv env("TORVO_USB_SIM", socket);
    torvo::test::ScopedSettings shared;
    // The library has to be loaded before WatchEntryPoint is asked for. The notifier is started
    // from that entry point further down.
    ASSERT_TRUE(torvo::viewer::LoadUSBLibraryFrom({libDir}));
    ASSERT_NE(torvo::viewer::WatchEntryPoint(), nullptr);

    torvo::viewer::CViewerLanguage language;
    ASSERT_TRUE(language.LoadFromFolder(binDir));
    torvo::viewer::PlugInTable plugIns;
    torvo::MemorySettingsStore settings;
    ViewerContext c;
    c.language = &language;
    c.plugIns = &plugIns;
    c.instrument = torvo::viewer::Instrument();
    c.settings = &settings;
    c.documentsFolder = QString::fromStdString(dir.Path().string());
    c.treeRoots = {c.documentsFolder};
    {
        CVDesk7Dlg window(c);
        window.Initialise();
        ASSERT_FALSE(window.InstrumentOpen());
        DeviceNotifier notifier;
        // Each device notice from the watcher reaches the window as a call to OnDeviceChange.
        QObject::connect(&notifier, &DeviceNotifier::deviceChange, &window, &CVDesk7Dlg::OnDeviceChange);
        ASSERT_TRUE(notifier.Start(torvo::viewer::WatchEntryPoint()));

        // A second round shows that an instrument arriving after a removal is still noticed, not
        // only the first one. Each round starts a fresh daemon on the same socket and store.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            torvo::sim::test::SimDaemon daemon(socket, (dir.Path() / "store").string());
            ASSERT_TRUE(daemon.Start());
            EXPECT_TRUE(WaitFor([&] { return window.Tree()->InstrumentItem() != nullptr; }));
            // The instrument must become the first top-level item of the tree, ahead of the folder
            // roots.
            EXPECT_EQ(window.Tree()->topLevelItem(0), window.Tree()->InstrumentItem());
            EXPECT_TRUE(window.InstrumentOpen());
            // SIGKILL ends the daemon without a tidy shutdown. The removal must still reach the
            // window through the watcher.
            daemon.Stop(SIGKILL);
            EXPECT_TRUE(WaitFor([&] { return window.Tree()->InstrumentItem() == nullptr; }));
            EXPECT_FALSE(window.InstrumentOpen());
        }
        // The notifier is stopped while the window still exists, so no notice arrives at a window
        // being destroyed.
        notifier.Stop();
    }
    torvo::viewer::UnloadUSBLibrary();
}
