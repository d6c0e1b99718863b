// The socket client of the USB library that talks to a simulated instrument, against a peer that
// sends whatever it likes: datagrams of any length at any time, or hangs up. Each input is a
// script of steps for both sides; a write goes out only on an open pipe, a read gives one packet of
// 1 to 64 bytes or -1, and no descriptor is left open.
#include "fuzz/FuzzTempFolder.h"
#include "platform/mpusb/SimSocketBackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

namespace fs = std::filesystem;

struct Peer {
    std::string path;
    int listener = -1;
};

const Peer& Listening()
{
    static const Peer peer = [] {
        Peer p;
        p.path = FuzzTempFolder("torvo-fuzz-usb") + "/sim.sock";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, p.path.c_str(), p.path.size() + 1);
        p.listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (p.listener < 0 ||
            ::bind(p.listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(p.listener, 64) != 0)
            std::abort();
        return p;
    }();
    return peer;
}

// Connections the client made that the peer has not taken yet are taken and closed.
void DrainPending(int listener)
{
    for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
        ::close(fd);
}

// Bytes the peer sent that the client has not read yet.
int Unread(int server)
{
    int queued = 0;
    return ::ioctl(server, SIOCOUTQ, &queued) == 0 ? queued : 1;
}

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Peer& peer = Listening();
    DrainPending(peer.listener);
    const int descriptors = OpenDescriptors();
    {
        torvo::mpusb::SimSocketBackend usb({peer.path, peer.path + ".absent"});
        if (usb.DeviceCount() != 1)
            std::abort();
        DrainPending(peer.listener);
        int server = -1;
        bool acquired = false;
        uint8_t packet[64];
        size_t at = 0;
        auto next = [&] { return at < size ? data[at++] : 0; };
        while (at < size) {
            switch (next() % 6) {
            case 0: // the client opens its pipe (the peer takes the connection)
                if (!acquired && usb.Acquire(0, 1)) {
                    acquired = true;
                    if (server >= 0)
                        ::close(server);
                    server = ::accept4(peer.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                }
                break;
            case 1: { // the peer sends a datagram of any length
                const size_t wanted = next() * 2u;
                const size_t length = std::min(wanted, size - at);
                if (server >= 0)
                    ::send(server, data + at, length, MSG_DONTWAIT | MSG_NOSIGNAL);
                at += length;
                break;
            }
            case 2: { // the client sends a request
                const size_t wanted = next() % 80;
                const size_t length = std::min(wanted, size - at);
                if (usb.Write(0, 1, data + at, uint32_t(length), 0) && (!acquired || server < 0))
                    std::abort();
                at += length;
                break;
            }
            case 3: { // the client reads a reply, waiting not at all or a moment
                // Waiting for a datagram that the peer has not sent would only cost the moment:
                // the client waits when there is one, or a hang-up, to take.
                const bool wait = (next() & 1) && (server < 0 || Unread(server) > 0);
                const int n = usb.Read(0, 1, packet, wait ? 1 : 0);
                if (n < -1 || n == 0 || n > 64 || (n > 0 && !acquired))
                    std::abort();
                break;
            }
            case 4: // the peer hangs up
                if (server >= 0)
                    ::close(server);
                server = -1;
                break;
            case 5: // the client closes its pipe
                if (acquired)
                    usb.Release(0);
                acquired = false;
                break;
            }
        }
        if (acquired)
            usb.Release(0);
        if (server >= 0)
            ::close(server);
        usb.DeviceCount();
        DrainPending(peer.listener);
    }
    if (OpenDescriptors() != descriptors)
        std::abort();
    return 0;
}
