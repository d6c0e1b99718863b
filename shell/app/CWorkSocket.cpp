#include "shell/app/CWorkSocket.h"

#include <algorithm>
#include <array>

CWorkSocket::CWorkSocket(IRemoteSocketIo& io, const RemoteSendQueue::Limits& limits) : io_(io), queue_(limits)
{
}

void CWorkSocket::SetCallbacks(StateCallback state, CommandCallback command)
{
    onState_ = std::move(state);
    onCommand_ = std::move(command);
}

void CWorkSocket::QueueMessage(uint32_t command, size_t length, const uint8_t* payload)
{
    if (closed_)
        return;
    if (!queue_.Push(command, payload, length)) {
        // The peer has stopped reading and the queue is full: give the connection up.
        Fail();
        return;
    }
    StartSendingIfIdle();
}

void CWorkSocket::StartSendingIfIdle()
{
    // A frame queued while one is being received waits until that one is complete and handled.
    if (closed_ || sending_ || queue_.Empty() || !reader_.Idle())
        return;
    OnSend();
}

void CWorkSocket::OnReceive()
{
    // A command handler that pumps events must not see the next command inside itself.
    if (closed_ || dispatching_)
        return;
    std::array<uint8_t, 4096> buffer;
    bool delivered = false;
    for (;;) {
        if (reader_.State() == RemoteFrameReader::Status::Complete) {
            // One command per call: the next complete frame waits (IsHolding) for the owner to
            // call again, so the event loop runs and frees what a command replaced in between.
            if (delivered || !Deliver())
                return;
            delivered = true;
            continue;
        }
        const size_t want = std::min(reader_.Missing(), buffer.size());
        const int64_t got = io_.Receive(buffer.data(), want);
        if (got == IRemoteSocketIo::kWouldBlock)
            return;
        if (got <= 0) {
            // 0: the peer closed its side mid-stream; anything else broke the stream.
            Fail();
            return;
        }
        const uint8_t* p = buffer.data();
        size_t n = size_t(got);
        if (reader_.Feed(p, n) == RemoteFrameReader::Status::TooLong) {
            Fail();
            return;
        }
    }
}

bool CWorkSocket::Deliver()
{
    if (gate_ && !gate_())
        return false;
    dispatching_ = true;
    if (onCommand_) {
        const auto& payload = reader_.Payload();
        onCommand_(reader_.Command(), payload.empty() ? nullptr : payload.data(), payload.size());
    }
    dispatching_ = false;
    reader_.Clear();
    if (closed_)
        return false;
    StartSendingIfIdle();
    return !closed_;
}

void CWorkSocket::OnSend()
{
    if (closed_ || sending_)
        return;
    sending_ = true;
    while (!queue_.Empty()) {
        size_t size = 0;
        const uint8_t* piece = queue_.Piece(size);
        const int64_t took = io_.Send(piece, size);
        if (took == IRemoteSocketIo::kWouldBlock || took == 0)
            break;
        if (took < 0) {
            sending_ = false;
            Fail();
            return;
        }
        queue_.Advance(size_t(took));
    }
    sending_ = false;
}

void CWorkSocket::OnClose()
{
    if (closed_)
        return;
    closed_ = true;
    reader_.Clear();
    queue_.Clear();
    if (onState_)
        onState_(kStateClosed);
}

void CWorkSocket::Fail()
{
    if (closed_)
        return;
    // A broken stream is never resynchronised: the connection ends here.
    if (onState_)
        onState_(kStateError);
    io_.Close();
    OnClose();
}
