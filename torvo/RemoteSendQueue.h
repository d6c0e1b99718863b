#pragma once
// The messages waiting for the remote peer, in order, with the frame at the head being sent in
// pieces. The queue is bounded: when a peer stops reading, waiting A-scan frames are dropped first
// (they are soon stale anyway); if the other messages alone outgrow the limit, or the peer takes
// nothing while a long run of A-scan frames is dropped, the queue reports an overflow and the
// connection is given up.
#include "shell/RemoteProtocol.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class RemoteSendQueue
{
  public:
    struct Limits {
        size_t maxBytes = 256 * 1024;         // all queued frames, headers included
        size_t maxWaitingAScan = 8;           // A-scan frames waiting behind the head
        size_t maxDropsWithoutProgress = 100; // about ten seconds of streaming
    };

    RemoteSendQueue() = default;
    explicit RemoteSendQueue(const Limits& limits) : m_limits(limits) {}

    // Appends a message (the payload is copied). False on overflow: the queue is then cleared.
    bool Push(uint32_t command, const uint8_t* payload, size_t length);

    bool Empty() const { return m_frames.empty(); }
    size_t Count() const { return m_frames.size(); }
    size_t QueuedBytes() const { return m_bytes; }
    size_t DroppedAScanFrames() const { return m_droppedTotal; }

    // The next piece of the head frame (at most kSendPieceSize bytes); size 0 when empty.
    const uint8_t* Piece(size_t& size) const;
    // The socket took n bytes of the piece. The head is removed once it has gone whole.
    void Advance(size_t n);
    // True while the head frame has been partly sent.
    bool HeadStarted() const { return !m_frames.empty() && m_sent > 0; }
    // The head starts again from its first byte (after a failed send).
    void RewindHead() { m_sent = 0; }

    void Clear();

  private:
    struct Frame {
        uint32_t command;
        std::vector<uint8_t> bytes; // header and payload
    };
    bool DropOneWaitingAScan();
    size_t WaitingAScan() const;

    Limits m_limits;
    std::deque<Frame> m_frames;
    size_t m_sent = 0;
    size_t m_bytes = 0;
    size_t m_dropsWithoutProgress = 0;
    size_t m_droppedTotal = 0;
};
