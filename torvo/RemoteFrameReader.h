#pragma once
// Reassembles remote frames from a byte stream: first the 8-byte header, then exactly the payload it
// announces. It asks only for the bytes still missing, so the caller can read the socket up to the
// end of one frame and leave the next one there.
#include "shell/RemoteProtocol.h"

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

    explicit RemoteFrameReader(uint32_t maxPayload = remote::kMaxPayload) : m_maxPayload(maxPayload) {}

    // Bytes still missing from the part being read (header or payload); 0 once a frame is complete
    // or the stream was refused.
    size_t Missing() const;
    // True between frames: nothing of the next frame has arrived yet.
    bool Idle() const { return m_status == Status::Incomplete && m_headerHave == 0; }

    // Takes at most Missing() bytes from data/size, advancing both past what it took.
    Status Feed(const uint8_t*& data, size_t& size);
    Status State() const { return m_status; }

    uint32_t Command() const { return m_command; }
    const std::vector<uint8_t>& Payload() const { return m_payload; }
    uint32_t AnnouncedLength() const { return m_length; }

    // Forgets the frame (complete or partial) and waits for the next header.
    void Clear();

  private:
    uint32_t m_maxPayload;
    Status m_status = Status::Incomplete;
    std::array<uint8_t, remote::kHeaderSize> m_header{};
    size_t m_headerHave = 0;
    uint32_t m_command = 0;
    uint32_t m_length = 0;
    std::vector<uint8_t> m_payload;
};
