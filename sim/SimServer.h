#pragma once
// Serves one simulated instrument on a SOCK_SEQPACKET socket: each request datagram gets its reply
// datagram (or none), one exchange at a time, for any number of connected clients.
#include <csignal>
#include <string>
#include <vector>

#include "sim/SimInstrument.h"

namespace torvo::sim
{

class SimServer
{
  public:
    explicit SimServer(SimInstrument& instrument) : m_instrument(instrument) {}
    ~SimServer();

    // Binds the socket; a stale socket file of a dead server is replaced, a live one is not.
    bool Listen(const std::string& path, std::string* error);
    // Runs until SIGINT or SIGTERM, or until the instrument is powered off. While it is unplugged
    // the socket is gone; SIGUSR1 plugs it back in. Returns the process exit code.
    int Run();

  private:
    struct Client {
        int fd = -1;
        bool exchanged = false; // a connection that never exchanged is only a presence check
    };
    bool Serve(Client& client); // false when the client hung up
    void Drop(size_t index);
    void StopListening();

    SimInstrument& m_instrument;
    std::string m_path;
    int m_listenFd = -1;
    std::vector<Client> m_clients;
};

} // namespace torvo::sim
