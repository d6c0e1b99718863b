// libmpusbapi.so's simulated back-end against a stand-in daemon that answers late or unasked: a
// reply that its reader gave up on never answers the next request.
#include "platform/mpusb/mpusbapi.h"
#include "support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// Answers request byte r with r | 0x80; request 1 only after 150 ms.
class LateDaemon
{
  public:
    // Binds a Unix SOCK_SEQPACKET socket at path and listens, and starts the serving thread only
    // when both bind and listen succeed.
    explicit LateDaemon(const std::string& path)
    {
        m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copying at most size - 1 bytes into the zero-initialised address keeps the path
        // NUL-terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        m_ok = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
               ::listen(m_listener, 1) == 0;
        if (m_ok)
            m_thread = std::thread([this] { Serve(); });
    }
    ~LateDaemon()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    bool Ok() const { return m_ok; }

  private:
    // Serves a single connection and answers each request with one byte until the peer closes.
    void Serve()
    {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        uint8_t request[64];
        while (::recv(fd, request, sizeof request, 0) > 0) {
            if (request[0] == 1)
                std::this_thread::sleep_for(150ms);
            const uint8_t reply = static_cast<uint8_t>(request[0] | 0x80);
            ::send(fd, &reply, 1, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    int m_listener = -1;
    bool m_ok = false;
    std::thread m_thread;
};

TEST(SimSocketPipe, LateAndUnreadRepliesNeverAnswerTheNextRequest)
{
    const char* libDir = std::getenv("TORVO_LIB_DIR");
    ASSERT_NE(libDir, nullptr);
    torvo::test::TempDir dir;
    const std::string socket = (dir / "late.sock").string();
    LateDaemon daemon(socket);
    ASSERT_TRUE(daemon.Ok());
    // Set before the library is loaded, this points the library's simulated back-end at the
    // daemon's socket.
    setenv(kMpusbSimEnv, socket.c_str(), 1);

    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at the first
    // call.
    void* lib = ::dlopen((std::string(libDir) + "/libmpusbapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    const auto open = reinterpret_cast<MpusbOpenFn>(::dlsym(lib, "_MPUSBOpen"));
    const auto write = reinterpret_cast<MpusbWriteFn>(::dlsym(lib, "_MPUSBWrite"));
    const auto read = reinterpret_cast<MpusbReadFn>(::dlsym(lib, "_MPUSBRead"));
    const auto close = reinterpret_cast<MpusbCloseFn>(::dlsym(lib, "_MPUSBClose"));
    ASSERT_TRUE(open && write && read && close);
    const char* device = "vid_04d8&pid_fe0b";
    const MpusbHandle out = open(0, device, "\\MCHP_EP1", kMpusbDirectionWrite, 0);
    const MpusbHandle in = open(0, device, "\\MCHP_EP1", kMpusbDirectionRead, 0);
    ASSERT_NE(out, kMpusbInvalidHandle);
    ASSERT_NE(in, kMpusbInvalidHandle);

    // Returns the reply byte, or -2 if the write fails, -1 if the read fails or times out, and -3
    // if the reply is not exactly one byte.
    const auto exchange = [&](uint8_t request, uint32_t timeoutMs) -> int {
        uint32_t sent = 0, received = 0;
        uint8_t reply[64] = {};
        if (write(out, &request, 1, &sent, timeoutMs) == 0 || sent != 1)
            return -2;
        if (read(in, reply, 1, &received, timeoutMs) == 0)
            return -1;
        return received == 1 ? reply[0] : -3;
    };
    EXPECT_EQ(exchange(3, 1000), 0x83);
    // A 50 ms time-out is shorter than the daemon's 150 ms delay for request 1.
    EXPECT_EQ(exchange(1, 50), -1) << "the reply comes after the time-out";
    std::this_thread::sleep_for(250ms); // the late reply is waiting now
    // Request 4 must get 0x84, not the stale 0x81 that is already waiting.
    EXPECT_EQ(exchange(4, 1000), 0x84);

    // A request whose reply nobody reads.
    uint32_t sent = 0;
    // Request 2 is sent without reading its reply, so 0x82 is left pending; request 5 must still
    // get 0x85.
    ASSERT_EQ(write(out, "\x02", 1, &sent, 1000), 1u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(exchange(5, 1000), 0x85);

    close(out);
    close(in);
    ::dlclose(lib);
    // The variable is cleared so it does not reach later tests in the same process.
    unsetenv(kMpusbSimEnv);
}

} // namespace
