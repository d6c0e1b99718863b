// The whole road: the link loads libmpusbapi.so, which reaches the simulated instrument's process.
#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{

// The simulated instrument's process on a socket in `dir`, with `config` as its configuration when
// one is given; the link's library is loaded against it and the instrument opened.
pid_t StartDaemonAndOpen(const torvo::test::TempDir& dir, const std::string& config = {})
{
    const char* binDir = std::getenv("TORVO_BIN_DIR");
    const char* libDir = std::getenv("TORVO_LIB_DIR");
    if (!binDir || !libDir) {
        ADD_FAILURE() << "TORVO_BIN_DIR and TORVO_LIB_DIR are not set";
        return -1;
    }
    const std::string program = std::string(binDir) + "/torvo-instrument-sim";
    const std::string socket = (dir / "sim.sock").string();
    const std::string storage = (dir / "store").string();
    const std::string configPath = (dir / "sim.conf").string();
    std::filesystem::create_directories(storage);
    std::ofstream(configPath) << config;
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), "--socket", socket.c_str(), "--storage", storage.c_str(),
              "--model", "150", "--config", configPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(socket));
    setenv(kMpusbSimEnv, socket.c_str(), 1);
    EXPECT_EQ(LoadUsbLibraryFrom({libDir}), 1);
    torvo::CUSBInstrument& link = *Instrument();
    EXPECT_EQ(link.EnumerateDevices(), 1);
    EXPECT_EQ(link.OpenDevice(0), 1);
    return pid;
}

} // namespace

TEST(DaemonLink, OpensTransfersAndSurvivesTheProcessGoing)
{
    torvo::test::TempDir dir;
    const pid_t pid = StartDaemonAndOpen(dir);
    ASSERT_GT(pid, 0);
    torvo::CUSBInstrument& link = *Instrument();
    EXPECT_EQ(link.IsExtendedModel(), 1);
    std::vector<uint8_t> data(1578);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(link.Files().ReplaceInstrumentFile("RFD_0001.RFD", data.data(), 1578), 1);
    std::vector<uint8_t> back;
    EXPECT_EQ(link.Files().ReadInstrumentFile("RFD_0001.RFD", back), 1578);
    EXPECT_EQ(back, data);
    EXPECT_EQ(link.Files().GetNextFileNumber("RFD"), 2);

    // The instrument disappears: every operation fails instead of hanging or crashing.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(link.Files().ReplaceInstrumentFile("RTL.TMP", data.data(), 100), 0);
    EXPECT_EQ(link.Files().ReadInstrumentFile("RFD_0001.RFD", back), 0);
    link.CloseDevice();
    EXPECT_EQ(link.IsSessionOpen(), 0);
    FreeUsbLibrary();
    unsetenv(kMpusbSimEnv);
}

TEST(DaemonLink, AReplyThatComesLateThroughTheLibraryAnswersNoOtherRequest)
{
    torvo::test::TempDir dir;
    // The first register read is answered after the link has given up on it.
    const pid_t pid = StartDaemonAndOpen(dir, "fault = delay value=700 command=0x42 count=1\n");
    ASSERT_GT(pid, 0);
    torvo::CUSBInstrument& link = *Instrument();
    uint8_t value = 0;
    EXPECT_FALSE(link.Registers().TryReadRegister(9, value));
    // Sent while that reply is still on its way.
    EXPECT_EQ(link.Registers().WriteRegister(1, 0x11), 1);
    EXPECT_EQ(link.Transport().Reply()[0], 0x43);
    EXPECT_EQ(link.Transport().Reply()[2], 1);
    EXPECT_EQ(link.Transport().Reply()[4], 0x11);
    EXPECT_EQ(link.Registers().ReadRegister(1), 0x11);
    EXPECT_FALSE(link.Transport().IsLost());
    link.CloseDevice();
    FreeUsbLibrary();
    unsetenv(kMpusbSimEnv);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
