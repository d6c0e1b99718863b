// Arbitrary byte streams from a remote peer: the frame reader and the command dispatch behind it
// never read past a buffer, never buffer more than the payload limit, and a stream they refuse
// ends the connection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/support/RemoteFakes.h"
#include "torvo/CRemoteDispatcher.h"
#include "torvo/CWorkSocket.h"
#include "torvo/RemoteFrameReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the stream is sliced, as a socket would deliver it.
    const size_t slice = size_t(data[0] % 64) + 1;
    ++data;
    --size;

    // The reader on its own, fed in slices.
    RemoteFrameReader reader;
    const uint8_t* p = data;
    size_t left = size;
    while (left > 0) {
        size_t n = left < slice ? left : slice;
        const size_t offered = n;
        const auto status = reader.Feed(p, n);
        if (reader.Payload().size() > remote::kMaxPayload)
            std::abort();
        if (status == RemoteFrameReader::Status::TooLong)
            break;
        if (status == RemoteFrameReader::Status::Complete)
            reader.Clear();
        else if (n != 0)
            std::abort(); // an incomplete frame takes every byte offered
        left -= offered - n;
    }

    // The whole receive path, with a host that has a model.
    remote_test::FakeRemoteHost host;
    remote_test::FakeSocketIo io;
    io.sendChunk = 100;
    remote::RemoteState state;
    CRemoteDispatcher dispatcher(host, state);
    CWorkSocket work(io);
    work.SetCallbacks(
        [&](int sessionState) { dispatcher.OnRemoteSessionState(sessionState); },
        [&](uint32_t c, const uint8_t* payload, size_t n) { dispatcher.OnRemoteCommand(c, payload, n); });
    struct Conn : IRemoteConnection {
        CWorkSocket* w;
        void QueueMessage(uint32_t c, size_t n, const uint8_t* payload) override
        {
            w->QueueMessage(c, n, payload);
        }
    } conn;
    conn.w = &work;
    dispatcher.OnRemoteAccept(conn);
    for (size_t pos = 0; pos < size && !work.IsClosed(); pos += slice) {
        const size_t n = size - pos < slice ? size - pos : slice;
        io.Push(std::vector<uint8_t>(data + pos, data + pos + n));
        do
            work.OnReceive();
        while (work.IsHolding() && !work.IsClosed());
        work.OnSend();
    }
    dispatcher.OnRemoteSessionState(CWorkSocket::kStateClosed);
    return 0;
}
