#include "torvo/CWorkSocket.h"

#include <algorithm>
#include <array>

CWorkSocket::CWorkSocket(IRemoteSocketIo& io, const RemoteSendQueue::Limits& limits)
    : m_io(io), m_queue(limits)
{
}

void CWorkSocket::SetCallbacks(StateCallback state, CommandCallback command)
{
    m_onState = std::move(state);
    m_onCommand = std::move(command);
}

void CWorkSocket::QueueMessage(uint32_t command, size_t length, const uint8_t* payload)
{
    if (m_closed)
        return;
    if (!m_queue.Push(command, payload, length)) {
        // The peer has stopped reading and the queue is full: give the connection up.
        Fail();
        return;
    }
    StartSendingIfIdle();
}

void CWorkSocket::StartSendingIfIdle()
{
    // A frame queued while one is being received waits until that one is complete and handled.
    if (m_closed || m_sending || m_queue.Empty() || !m_reader.Idle())
        return;
    OnSend();
}

void CWorkSocket::OnReceive()
{
    // A command handler that pumps events must not see the next command inside itself.
    if (m_closed || m_dispatching)
        return;
    std::array<uint8_t, 4096> buffer;
    bool delivered = false;
    for (;;) {
        if (m_reader.State() == RemoteFrameReader::Status::Complete) {
            // One command per call: the next complete frame waits (IsHolding) for the owner to
            // call again, so the event loop runs and frees what a command replaced in between.
            if (delivered || !Deliver())
                return;
            delivered = true;
            continue;
        }
        const size_t want = std::min(m_reader.Missing(), buffer.size());
        const int64_t got = m_io.Receive(buffer.data(), want);
        if (got == IRemoteSocketIo::kWouldBlock)
            return;
        if (got <= 0) {
            // 0: the peer closed its side mid-stream; anything else broke the stream.
            Fail();
            return;
        }
        const uint8_t* p = buffer.data();
        size_t n = size_t(got);
        if (m_reader.Feed(p, n) == RemoteFrameReader::Status::TooLong) {
            Fail();
            return;
        }
    }
}

bool CWorkSocket::Deliver()
{
    if (m_gate && !m_gate(m_reader.Command()))
        return false;
    m_dispatching = true;
    if (m_onCommand) {
        const auto& payload = m_reader.Payload();
        m_onCommand(m_reader.Command(), payload.empty() ? nullptr : payload.data(), payload.size());
    }
    m_dispatching = false;
    m_reader.Clear();
    if (m_closed)
        return false;
    StartSendingIfIdle();
    return !m_closed;
}

void CWorkSocket::OnSend()
{
    if (m_closed || m_sending)
        return;
    m_sending = true;
    while (!m_queue.Empty()) {
        size_t size = 0;
        const uint8_t* piece = m_queue.Piece(size);
        const int64_t took = m_io.Send(piece, size);
        if (took == IRemoteSocketIo::kWouldBlock || took == 0)
            break;
        if (took < 0) {
            m_sending = false;
            Fail();
            return;
        }
        m_queue.Advance(size_t(took));
    }
    m_sending = false;
}

void CWorkSocket::OnClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_reader.Clear();
    m_queue.Clear();
    if (m_onState)
        m_onState(kStateClosed);
}

void CWorkSocket::Fail()
{
    if (m_closed)
        return;
    // A broken stream is never resynchronised: the connection ends here.
    if (m_onState)
        m_onState(kStateError);
    m_io.Close();
    OnClose();
}
