#pragma once
// Reassembles remote frames from a byte stream: first the 8-byte header, then exactly the payload it
// announces. It asks only for the bytes still missing, so the caller can read the socket up to the
// end of one frame and leave the next one there.
#include "shell/base/RemoteProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class RemoteFrameReader
{
  public:
    enum class Status {
        Incomplete, // more bytes are needed
        Complete,   // Command() and Payload() hold a whole frame until Clear()
        TooLong,    // the header announced a payload above the limit; the stream cannot go on
    };

    explicit RemoteFrameReader(uint32_t maxPayload = remote::kMaxPayload) : maxPayload_(maxPayload) {}

    // Bytes still missing from the part being read (header or payload); 0 once a frame is complete
    // or the stream was refused.
    size_t Missing() const;
    // True between frames: nothing of the next frame has arrived yet.
    bool Idle() const { return status_ == Status::Incomplete && headerHave_ == 0; }

    // Takes at most Missing() bytes from data/size, advancing both past what it took.
    Status Feed(const uint8_t*& data, size_t& size);
    Status State() const { return status_; }

    uint32_t Command() const { return command_; }
    const std::vector<uint8_t>& Payload() const { return payload_; }
    uint32_t AnnouncedLength() const { return length_; }

    // Forgets the frame (complete or partial) and waits for the next header.
    void Clear();

  private:
    uint32_t maxPayload_;
    Status status_ = Status::Incomplete;
    std::array<uint8_t, remote::kHeaderSize> header_{};
    size_t headerHave_ = 0;
    uint32_t command_ = 0;
    uint32_t length_ = 0;
    std::vector<uint8_t> payload_;
};
