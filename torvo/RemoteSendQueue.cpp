/*
 * Holds outgoing frames, each built as a header (command, then payload length) followed by the
 * payload. Push enforces the byte and A-scan limits, dropping waiting A-scan frames to make room;
 * Piece and Advance hand the head frame to the socket bit by bit, with m_sent marking how much of
 * it has gone. Any overflow clears the whole queue and returns false.
 */
#include "torvo/RemoteSendQueue.h"

#include <algorithm>

bool RemoteSendQueue::Push(uint32_t command, const uint8_t* payload, size_t length)
{
    const size_t frameSize = remote::kHeaderSize + length;
    // A length that does not fit the header's 32 bits, or a frame too big even for an empty queue,
    // fails at once.
    if (length > UINT32_MAX || frameSize > m_limits.maxBytes) {
        Clear();
        return false;
    }
    // Keeps at most maxWaitingAScan waiting: with 8 already waiting, the oldest one not yet
    // started is dropped.
    if (command == remote::kAScanFrame && WaitingAScan() >= m_limits.maxWaitingAScan)
        DropOneWaitingAScan();
    while (m_bytes + frameSize > m_limits.maxBytes) {
        if (!DropOneWaitingAScan()) {
            Clear();
            return false;
        }
    }
    // Counts drops since the peer last took any bytes; past the limit the peer is taken as
    // stalled.
    if (m_dropsWithoutProgress > m_limits.maxDropsWithoutProgress) {
        Clear();
        return false;
    }
    Frame f{command, std::vector<uint8_t>(frameSize)};
    remote::WriteU32(f.bytes.data(), command);
    remote::WriteU32(f.bytes.data() + 4, uint32_t(length));
    if (length > 0)
        std::copy_n(payload, length, f.bytes.begin() + remote::kHeaderSize);
    m_bytes += frameSize;
    m_frames.push_back(std::move(f));
    return true;
}

const uint8_t* RemoteSendQueue::Piece(size_t& size) const
{
    if (m_frames.empty()) {
        size = 0;
        return nullptr;
    }
    const Frame& head = m_frames.front();
    size = std::min(remote::kSendPieceSize, head.bytes.size() - m_sent);
    return head.bytes.data() + m_sent;
}

void RemoteSendQueue::Advance(size_t n)
{
    if (m_frames.empty() || n == 0)
        return;
    // Any byte taken counts as progress, so the stall count starts over.
    m_dropsWithoutProgress = 0;
    const size_t left = m_frames.front().bytes.size() - m_sent;
    m_sent += std::min(n, left);
    if (m_sent == m_frames.front().bytes.size()) {
        m_bytes -= m_frames.front().bytes.size();
        m_frames.pop_front();
        m_sent = 0;
    }
}

void RemoteSendQueue::Clear()
{
    m_frames.clear();
    m_sent = 0;
    m_bytes = 0;
    m_dropsWithoutProgress = 0;
}

size_t RemoteSendQueue::WaitingAScan() const
{
    size_t n = 0;
    // Starts at 1 while the head is partly sent, because that frame is no longer waiting.
    for (size_t i = m_sent > 0 ? 1 : 0; i < m_frames.size(); ++i)
        n += m_frames[i].command == remote::kAScanFrame;
    return n;
}

bool RemoteSendQueue::DropOneWaitingAScan()
{
    // The head is never dropped once it has started: the peer would get half a frame.
    for (size_t i = m_sent > 0 ? 1 : 0; i < m_frames.size(); ++i) {
        if (m_frames[i].command == remote::kAScanFrame) {
            m_bytes -= m_frames[i].bytes.size();
            m_frames.erase(m_frames.begin() + ptrdiff_t(i));
            ++m_dropsWithoutProgress;
            ++m_droppedTotal;
            return true;
        }
    }
    return false;
}
