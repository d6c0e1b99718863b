#pragma once
// One remote connection: reads whole frames and hands each to the command callback, and sends the
// queued messages whole and in order, in pieces, as the socket takes them. No Qt here: the socket
// layer calls OnReceive, OnSend and OnClose when the socket says so. The callbacks may queue
// messages, but the owner deletes this object only from the event loop, never inside a callback.
#include "torvo/IRemoteSocketIo.h"
#include "torvo/RemoteFrameReader.h"
#include "torvo/RemoteSendQueue.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class CWorkSocket
{
  public:
    enum State {
        kStateClosed = 3, // the connection has ended; the owner drops this object later
        kStateError = 4,  // a broken stream; kStateClosed follows at once
    };
    using StateCallback = std::function<void(int state)>;
    // The payload is valid only during the call.
    using CommandCallback = std::function<void(uint32_t command, const uint8_t* payload, size_t length)>;
    // Asked with the command of each complete frame before it is handed over; false holds it (and
    // further reading, so that the peer's commands keep their order) until the next OnReceive.
    using DispatchGate = std::function<bool(uint32_t command)>;

    explicit CWorkSocket(IRemoteSocketIo& io, const RemoteSendQueue::Limits& limits = {});
    CWorkSocket(const CWorkSocket&) = delete;
    CWorkSocket& operator=(const CWorkSocket&) = delete;

    void SetCallbacks(StateCallback state, CommandCallback command);
    void SetDispatchGate(DispatchGate gate) { m_gate = std::move(gate); }

    // Copies the payload and queues it; sending starts at once unless a frame is being received or
    // another frame is going out. Nothing happens once the connection has ended.
    void QueueMessage(uint32_t command, size_t length, const uint8_t* payload);

    // Reads what the socket has and hands at most one complete frame to the command callback;
    // when another one is complete already it is held (IsHolding) until the next call.
    void OnReceive();
    void OnSend();
    void OnClose();

    bool IsClosed() const { return m_closed; }
    // A complete frame waits for the dispatch gate.
    bool IsHolding() const { return m_reader.State() == RemoteFrameReader::Status::Complete; }
    const RemoteSendQueue& Queue() const { return m_queue; }

  private:
    void Fail();
    bool Deliver();
    void StartSendingIfIdle();

    IRemoteSocketIo& m_io;
    RemoteFrameReader m_reader;
    RemoteSendQueue m_queue;
    StateCallback m_onState;
    CommandCallback m_onCommand;
    DispatchGate m_gate;
    bool m_closed = false;
    bool m_dispatching = false;
    bool m_sending = false;
};
