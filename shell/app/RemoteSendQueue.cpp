/*
 * Holds outgoing remote frames, each stored whole as an 8-byte header (command, then length)
 * followed by its payload. Push builds and appends a frame, Piece hands out the head's unsent
 * bytes, and Advance records what the socket accepted and drops each frame once all of it is out.
 * To stay under maxBytes, waiting A-scan frames are dropped oldest first. When nothing can be
 * dropped, or too many drops pass with no byte sent, the whole queue is cleared and Push returns
 * false.
 */
#include "shell/app/RemoteSendQueue.h"

#include <algorithm>

bool RemoteSendQueue::Push(uint32_t command, const uint8_t* payload, size_t length)
{
    const size_t frameSize = remote::kHeaderSize + length;
    // The length must fit the header's 32-bit field, and a frame larger than the byte limit could
    // never fit. Both empty the whole queue, not only this frame.
    if (length > UINT32_MAX || frameSize > limits_.maxBytes) {
        Clear();
        return false;
    }
    // Once the cap on waiting A-scans is reached, the oldest waiting one goes to make room for the
    // new one.
    if (command == remote::kAScanFrame && WaitingAScan() >= limits_.maxWaitingAScan)
        DropOneWaitingAScan();
    while (bytes_ + frameSize > limits_.maxBytes) {
        if (!DropOneWaitingAScan()) {
            Clear();
            return false;
        }
    }
    // Each drop counts until Advance sees progress. With a limit of 3, a fourth drop with nothing
    // sent ends the queue.
    if (dropsWithoutProgress_ > limits_.maxDropsWithoutProgress) {
        Clear();
        return false;
    }
    Frame f{command, std::vector<uint8_t>(frameSize)};
    remote::WriteU32(f.bytes.data(), command);
    remote::WriteU32(f.bytes.data() + 4, uint32_t(length));
    if (length > 0)
        std::copy_n(payload, length, f.bytes.begin() + remote::kHeaderSize);
    bytes_ += frameSize;
    frames_.push_back(std::move(f));
    return true;
}

const uint8_t* RemoteSendQueue::Piece(size_t& size) const
{
    if (frames_.empty()) {
        size = 0;
        return nullptr;
    }
    const Frame& head = frames_.front();
    // Pieces are at most kSendPieceSize and start at sent_, so a head frame goes out over several
    // calls.
    size = std::min(remote::kSendPieceSize, head.bytes.size() - sent_);
    return head.bytes.data() + sent_;
}

void RemoteSendQueue::Advance(size_t n)
{
    if (frames_.empty() || n == 0)
        return;
    // Any byte taken by the socket counts as progress and resets the drop count.
    dropsWithoutProgress_ = 0;
    const size_t left = frames_.front().bytes.size() - sent_;
    // An n larger than what is left of the head is cut to that amount. The rest never spills into
    // the next frame.
    sent_ += std::min(n, left);
    if (sent_ == frames_.front().bytes.size()) {
        bytes_ -= frames_.front().bytes.size();
        frames_.pop_front();
        sent_ = 0;
    }
}

void RemoteSendQueue::Clear()
{
    frames_.clear();
    sent_ = 0;
    bytes_ = 0;
    dropsWithoutProgress_ = 0;
}

size_t RemoteSendQueue::WaitingAScan() const
{
    size_t n = 0;
    // A head frame that has started sending is skipped, which matches what DropOneWaitingAScan may
    // remove.
    for (size_t i = sent_ > 0 ? 1 : 0; i < frames_.size(); ++i)
        n += frames_[i].command == remote::kAScanFrame;
    return n;
}

bool RemoteSendQueue::DropOneWaitingAScan()
{
    // The head is never dropped once it has started: the peer would get half a frame.
    for (size_t i = sent_ > 0 ? 1 : 0; i < frames_.size(); ++i) {
        if (frames_[i].command == remote::kAScanFrame) {
            bytes_ -= frames_[i].bytes.size();
            frames_.erase(frames_.begin() + ptrdiff_t(i));
            ++dropsWithoutProgress_;
            ++droppedTotal_;
            return true;
        }
    }
    return false;
}
