// The simulated instrument as a process: raw packets over its socket, persistence across restarts,
// two instruments through the USB library, clean ends.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SimDaemon.h"
#include "platform/mpusb/mpusbapi.h"
#include "sim/SimSettings.h"

namespace torvo::sim::test
{
namespace
{

// Socket and Storage give paths in the same temporary folder; the two names only show what each
// path is for.
class SimDaemonTest : public ::testing::Test
{
  protected:
    std::string Socket(const char* name) const { return m_dir.Path() + "/" + name; }
    std::string Storage(const char* name) const { return m_dir.Path() + "/" + name; }
    TempDir m_dir;
};

TEST_F(SimDaemonTest, EveryCommandGetsItsReplyLength)
{
    // An instrument in use: its Init.ini is there already (a fresh one gets its loggers too).
    std::filesystem::create_directories(Storage("store"));
    // Twenty zero bytes stand for an existing Init.ini, which the listing later expects beside
    // Data.bin.
    std::ofstream(Storage("store") + "/Init.ini", std::ios::binary) << std::string(20, '\0');
    // --log makes the daemon record each exchange in ex.log, which is read back at the end of the
    // test.
    SimDaemon daemon(Socket("i.sock"), Storage("store"), {"--log", m_dir.Path() + "/ex.log"});
    ASSERT_TRUE(daemon.Start());
    RawClient c(Socket("i.sock"));
    ASSERT_TRUE(c.Connected());
    const Bytes data(50, 0x5A);
    // Each request is paired with the reply length it must get. The order matters: the writes,
    // appends and patch in this sequence build the stored file checked below, and the listing
    // expects exactly the files that exist at that point.
    const std::vector<std::pair<Bytes, size_t>> table = {
        {Packet({0x43, 19, 0, 1}), 5}, // trigger a frame first
        {Packet({0x41}), 3},
        {Packet({0x28, 0}), 42},
        {Packet({0x28, 7}), 42},
        {Packet({0x42, 85, 0, 0}), 5},
        {Packet({0x43, 9, 0, 40}), 5},
        {Packet({0x44}), 4},
        {Packet({0x49}), 3},
        {Packet({0x4B}), 2},
        {Packet({0x4C}), 2},
        {Packet({0x54, 7}), 2},
        {Packet({0x55}), 3},
        {Packet({0xA0, 0xB1, 1}), 2},
        {Packet({0xA0, 0xB2}), 4},
        {NamePacket(0xA2, "Data.bin"), 3},
        {Packet({0xA0, 0xA5}, data), 2},
        {Packet({0xA0, 0xA5}, Bytes(20, 1)), 2},
        {Packet({0xA0, 0xA4}), 2},
        {NamePacket(0xA3, "data.BIN"), 6},
        {Packet({0xA0, 0xB5}, Le32(60)), 3},
        {Packet({0xA0, 0xA6, 10}), 12},
        {Packet({0xA0, 0xA4}), 2},
        {NamePacket(0xB4, "DATA.bin"), 6},
        {Packet({0xA0, 0xB5}, Le32(70)), 3},
        {Packet({0xA0, 0xA5}, Bytes(3, 9)), 2},
        {Packet({0xA0, 0xA4}), 2},
        {NamePacket(0xA8, "*.*"), 4},
        {Packet({0xA0, 0xA1}), 2 + 18}, // "Data.bin\nInit.ini\n"
        {Packet({0xA0, 0xA4}), 2},
        {NamePacket(0xA2, "DLAPP.TMP"), 3},
        {Packet({0xA0, 0xA5}, Bytes(4, 7)), 2},
        {Packet({0xA0, 0xA4}), 2},
        {Packet({0xA0, 0xB7, 'D', 'a', 't', 'a', '.', 'b', 'i', 'n', 0, 0, 0, 0, 0, 0}, Le32(2)), 2},
        {NamePacket(0xA7, "dlapp.tmp"), 2},
    };
    for (const auto& [request, length] : table) {
        const auto reply = c.Send(request);
        // A missing reply names the command byte and the byte at index 2, which the next message
        // calls the sub.
        ASSERT_TRUE(reply.has_value()) << int(request[0]) << " " << int(request[2]);
        EXPECT_EQ(reply->size(), length) << "command " << int(request[0]) << " sub " << int(request[2]);
    }
    // 50 + 20 bytes written, 3 more appended at 70, 4 patched in at 2.
    std::ifstream in(Storage("store") + "/Data.bin", std::ios::binary);
    // Reads the whole file as bytes, with binary mode so no byte is changed on the way in.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The expected file is 50 bytes of 0x5A, then 20 of 1, then 3 of 9, 73 in all, with bytes 2 to
    // 5 overwritten by 7.
    Bytes expected(50, 0x5A);
    expected.insert(expected.end(), 20, 1);
    expected.insert(expected.end(), 3, 9);
    std::fill_n(expected.begin() + 2, 4, 7);
    EXPECT_EQ(stored, expected);
    // Power off: the reply comes, then the instrument is gone.
    EXPECT_EQ(c.Send(Packet({0x46}))->size(), 3u);
    // Wait, not Stop: the daemon ends by itself after power off, and must exit with 0.
    EXPECT_EQ(daemon.Wait(), 0);
    // A normal end removes the socket file.
    EXPECT_FALSE(std::filesystem::exists(Socket("i.sock")));

    std::ifstream log(m_dir.Path() + "/ex.log");
    std::string first;
    std::getline(log, first);
    // The first exchange in the list is the first line of the log; for this command the logged
    // request and reply bytes are the same.
    EXPECT_EQ(first, "43 05 13 00 01 => 43 05 13 00 01");
}

TEST_F(SimDaemonTest, FilesSurviveARestartAndMatchWithoutRegardToCase)
{
    const Bytes content = {'h', 'e', 'l', 'l', 'o', 0, 1, 2, 3};
    {
        SimDaemon daemon(Socket("i.sock"), Storage("store"));
        ASSERT_TRUE(daemon.Start());
        RawClient c(Socket("i.sock"));
        ASSERT_EQ(c.Send(NamePacket(0xA2, "TFD_0001.TFD"))->size(), 3u);
        ASSERT_EQ(c.Send(Packet({0xA0, 0xA5}, content))->size(), 2u);
        ASSERT_EQ(c.Send(Packet({0xA0, 0xA4}))->size(), 2u);
        // SIGINT also ends the daemon with status 0, and the file must be on disk before the
        // second daemon starts on the same storage.
        EXPECT_EQ(daemon.Stop(SIGINT), 0);
    }
    SimDaemon daemon(Socket("i.sock"), Storage("store"));
    ASSERT_TRUE(daemon.Start());
    RawClient c(Socket("i.sock"));
    // The lowercase name finds the file created in uppercase; byte 2 of the reply holds its size,
    // 9 here.
    const auto open = c.Send(NamePacket(0xA3, "tfd_0001.tfd"));
    ASSERT_EQ(open->size(), 6u);
    EXPECT_EQ((*open)[2], content.size());
    // Asks for exactly as many bytes as the file holds; the data follow the reply's first 2 bytes.
    const auto data = c.Send(Packet({0xA0, 0xA6, static_cast<uint8_t>(content.size())}));
    EXPECT_EQ(Bytes(data->begin() + 2, data->end()), content);
    c.Send(Packet({0xA0, 0xA4}));
    // The name keeps the case it was created with; a missing file opens with size 0.
    c.Send(NamePacket(0xA8, "*.tfd"));
    const auto list = c.Send(Packet({0xA0, 0xA1}));
    EXPECT_EQ(std::string(list->begin() + 2, list->end()), "TFD_0001.TFD\n");
    c.Send(Packet({0xA0, 0xA4}));
    EXPECT_EQ(c.Send(NamePacket(0xA3, "absent.ini")), (Bytes{0xA0, 6, 0, 0, 0, 0}));
}

TEST_F(SimDaemonTest, TwoInstrumentsAreTwoDevicesOfTheLibrary)
{
    // --model sets the value each daemon reports, checked later in byte 2 of the identify reply:
    // 30 for the first, 60 for the second.
    SimDaemon one(Socket("one.sock"), Storage("one"), {"--model", "30"});
    SimDaemon two(Socket("two.sock"), Storage("two"), {"--model", "60"});
    ASSERT_TRUE(one.Start());
    ASSERT_TRUE(two.Start());
    const std::string lib = BuildFolder("TORVO_LIB_DIR", "lib") + "/libmpusbapi.so";
    ::setenv(kMpusbSimEnv, (Socket("one.sock") + ":" + Socket("two.sock")).c_str(), 1);
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so every entry point is
    // reached through dlsym.
    void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name : kMpusbEntryPointNames)
        EXPECT_NE(::dlsym(handle, name), nullptr) << name;
    auto count = reinterpret_cast<MpusbGetDeviceCountFn>(::dlsym(handle, "_MPUSBGetDeviceCount"));
    auto open = reinterpret_cast<MpusbOpenFn>(::dlsym(handle, "_MPUSBOpen"));
    auto write = reinterpret_cast<MpusbWriteFn>(::dlsym(handle, "_MPUSBWrite"));
    auto read = reinterpret_cast<MpusbReadFn>(::dlsym(handle, "_MPUSBRead"));
    auto close = reinterpret_cast<MpusbCloseFn>(::dlsym(handle, "_MPUSBClose"));
    const char* device = "vid_04d8&pid_fe0b";
    EXPECT_EQ(count(device), 2u);
    // A device string that matches no simulated device gives a count of 0.
    EXPECT_EQ(count("vid_1234&pid_0001"), 0u);
    for (uint32_t instance = 0; instance < 2; ++instance) {
        // Separate handles for writing and for reading, both opened on the same endpoint string.
        const MpusbHandle out = open(instance, device, "\\MCHP_EP1", kMpusbDirectionWrite, 0);
        const MpusbHandle in = open(instance, device, "\\MCHP_EP1", kMpusbDirectionRead, 0);
        ASSERT_NE(out, kMpusbInvalidHandle);
        ASSERT_NE(in, kMpusbInvalidHandle);
        const uint8_t identify[2] = {0x49, 0x02};
        uint8_t reply[64] = {};
        uint32_t sent = 0, received = 0;
        EXPECT_NE(write(out, identify, 2, &sent, 2000), 0u);
        EXPECT_NE(read(in, reply, 3, &received, 2000), 0u);
        EXPECT_EQ(received, 3u);
        EXPECT_EQ(reply[2], instance == 0 ? 30 : 60);
        EXPECT_NE(close(out), 0u);
        EXPECT_NE(close(in), 0u);
    }
    // Only instances 0 and 1 exist, so opening instance 2 fails.
    EXPECT_EQ(open(2, device, "\\MCHP_EP1", kMpusbDirectionWrite, 0), kMpusbInvalidHandle);
    two.Stop();
    // The count follows the sockets that answer now: once the second daemon stops, only one device
    // is left.
    EXPECT_EQ(count(device), 1u);
    ::dlclose(handle);
    ::unsetenv(kMpusbSimEnv);
}

// What a shell command prints on its standard output, and its status.
std::pair<std::string, int> Output(const std::string& command)
{
    // Reads standard output only; the status is -1 when popen fails or the command did not exit
    // normally.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {out, -1};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Two start scripts at once: a second instrument on the same files would take over the first
// one's socket and files, and remove the socket when it ends. It ends at once, naming the socket
// of the one that serves them, and the first goes on; one that was killed leaves its files free.
TEST_F(SimDaemonTest, OneInstrumentServesAStorageFolderAndTheSecondNamesItsSocket)
{
    // --serving prints the socket of the daemon that holds this storage and exits 0, or exits 1
    // when none does.
    const std::string serving = SimProgram() + " --serving --storage " + Storage("store");
    EXPECT_EQ(Output(serving).second, 1) << "nothing serves it yet";
    SimDaemon first(Socket("i.sock"), Storage("store"));
    ASSERT_TRUE(first.Start());
    EXPECT_EQ(Output(serving), std::make_pair(Socket("i.sock") + "\n", 0));
    for (const char* socket : {"i.sock", "other.sock"}) {
        SCOPED_TRACE(socket);
        // Tried both with the first daemon's own socket and with a fresh one: the second daemon
        // must exit with 3 and name the first daemon's socket either way.
        const auto [said, status] = Output(SimProgram() + " --socket " + Socket(socket) + " --storage " +
                                           Storage("store") + " --log " + Storage("second.log") + " 2>&1");
        EXPECT_EQ(status, 3);
        EXPECT_NE(said.find("served by another instrument on " + Socket("i.sock")), std::string::npos)
            << said;
        // It gives up before creating its socket or its log.
        EXPECT_FALSE(std::filesystem::exists(Socket("other.sock")));
        EXPECT_FALSE(std::filesystem::exists(Storage("second.log")));
        RawClient c(Socket("i.sock"));
        ASSERT_TRUE(c.Connected());
        // The first daemon still answers after the second one has given up.
        EXPECT_EQ(c.Send(NamePacket(0xA3, "absent.ini")), (Bytes{0xA0, 6, 0, 0, 0, 0}));
        c.Send(Packet({0xA0, 0xA4}));
    }
    // SIGKILL is not a normal exit, so Stop returns -1.
    EXPECT_EQ(first.Stop(SIGKILL), -1);
    EXPECT_EQ(Output(serving).second, 1) << "a killed instrument holds its files no longer";
    SimDaemon next(Socket("i.sock"), Storage("store"));
    ASSERT_TRUE(next.Start()) << "the socket the killed one left is taken over";
    EXPECT_EQ(Output(serving), std::make_pair(Socket("i.sock") + "\n", 0));
}

// Tests and users reproduce link faults with a configuration file: --help and the README name
// every key the file takes and every fault kind and field, and each line shown here is accepted.
TEST(SimHelp, NamesEveryConfigurationKeyAndFault)
{
    // One sample line for each key and each fault kind, and every line must be accepted by
    // ApplySimConfigLine.
    const char* const lines[] = {
        "model = 50",
        "firmware = 320",
        "variant = 1",
        "register85 = 0",
        "sensor_id = 0",
        "rtlog.interval_ms = 1000",
        "rtlog.samples = 0",
        "block.thickness_mm = 25",
        "block.velocity = 5920",
        "block.probe = delayline",
        "block.probe_delay_us = 8",
        "block.attenuation_db_per_mm = 0.01",
        "block.backwall_percent = 80",
        "block.reference_gain_db = 20",
        "block.frequency_mhz = 5",
        "block.noise_percent = 1",
        "block.seed = 1",
        "block.reflector = 8 50",
        "block.reflectors = none",
        "fault = noreply command=0x41 after=100 count=1",
        "fault = delay value=2500",
        "fault = short command=0xA0 sub=0xA6 value=1",
        "fault = long value=2",
        "fault = unplug after=500",
        "fault = notready count=5",
        "fault = chunk n=3",
    };
    std::string help;
    {
        FILE* out = ::popen((SimProgram() + " --help").c_str(), "r");
        ASSERT_NE(out, nullptr);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            help.append(buffer, n);
        EXPECT_EQ(::pclose(out), 0);
    }
    // The README is looked up under TORVO_SOURCE_DIR, or under the current folder when that is
    // unset.
    const char* source = std::getenv("TORVO_SOURCE_DIR");
    std::ifstream readme(std::string(source ? source : ".") + "/sim/README.md");
    const std::string doc((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(doc.empty());
    for (const char* line : lines) {
        SimSettings settings;
        bool replaced = false;
        std::string error;
        EXPECT_TRUE(ApplySimConfigLine(line, &settings, &replaced, &error)) << line << ": " << error;
        // The key, and for a fault its kind and fields.
        std::string text = line;
        // The key is the text up to the first space, so "block.seed = 1" gives block.seed.
        std::vector<std::string> names = {text.substr(0, text.find(' '))};
        if (names[0] == "fault") {
            // The fault kind starts at index 8, just past "fault = ", so "fault = delay
            // value=2500" gives delay.
            names.push_back(text.substr(8, text.find(' ', 8) - 8));
            // Starting after the first '=', the one in "fault = ", each further '=' gives the
            // field before it, from the last space up to and including the '=', so "after=100"
            // gives "after=".
            for (size_t at = text.find('='); (at = text.find('=', at + 1)) != std::string::npos;)
                names.push_back(text.substr(text.rfind(' ', at) + 1, at - text.rfind(' ', at)));
        }
        for (const std::string& name : names) {
            // A name counts as present wherever it occurs as a substring of the help text or the
            // README.
            EXPECT_NE(help.find(name), std::string::npos) << "--help does not name " << name;
            EXPECT_NE(doc.find(name), std::string::npos) << "the README does not name " << name;
        }
    }
}

} // namespace
} // namespace torvo::sim::test
