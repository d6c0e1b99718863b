#include "link/InstrumentTransport.h"

#include <bit>
#include <utility>

UsbPipe::UsbPipe(UsbPipe&& other) noexcept
    : m_close(other.m_close), m_handle(std::exchange(other.m_handle, kInvalidUsbHandle))
{
}

UsbPipe& UsbPipe::operator=(UsbPipe&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_close = other.m_close;
        m_handle = std::exchange(other.m_handle, kInvalidUsbHandle);
    }
    return *this;
}

void UsbPipe::Reset()
{
    const UsbHandle handle = std::exchange(m_handle, kInvalidUsbHandle);
    if (handle != kInvalidUsbHandle && m_close)
        m_close(handle);
}

uint32_t InstrumentTransport::DeviceCount() const
{
    return m_usb.getDeviceCount ? m_usb.getDeviceCount(kDeviceString) : 0;
}

bool InstrumentTransport::Open(uint32_t instance)
{
    Close();
    if (!m_usb.open)
        return false;
    UsbPipe write(m_usb.close, m_usb.open(instance, kDeviceString, kPipeName, 0, 0));
    if (!write.Valid())
        return false;
    UsbPipe read(m_usb.close, m_usb.open(instance, kDeviceString, kPipeName, 1, 0));
    if (!read.Valid())
        return false;
    m_writePipe = std::move(write);
    m_readPipe = std::move(read);
    return true;
}

void InstrumentTransport::Close()
{
    m_writePipe.Reset();
    m_readPipe.Reset();
}

bool InstrumentTransport::SetRefusing(bool on)
{
    return std::exchange(m_refusing, on);
}

ReplyResult InstrumentTransport::Transact(uint32_t replyLength)
{
    m_replyLength = replyLength;
    if (!IsOpen() || !m_usb.write || !m_usb.read || m_refusing)
        return ReplyResult::Failed;
    if (m_lost) {
        m_replyLength = 0;
        return ReplyResult::Failed;
    }
    const auto started = std::chrono::steady_clock::now();
    uint32_t sent = 0;
    if (m_usb.write(m_writePipe.Get(), m_request.data(), m_requestLength, &sent, m_timeoutMs) == 0) {
        NoteOutcome(false, started);
        return ReplyResult::Failed;
    }
    const uint32_t expected = m_replyLength;
    if (expected == 0) {
        NoteOutcome(true, started);
        return ReplyResult::Full;
    }
    uint32_t received = 0;
    if (m_usb.read(m_readPipe.Get(), m_reply.data(), expected, &received, m_timeoutMs) == 0) {
        m_replyLength = 0;
        NoteOutcome(false, started);
        return ReplyResult::Failed;
    }
    NoteOutcome(true, started);
    // The library was given `expected` bytes of room; a larger count is only a length report.
    m_replyLength = received > InstrumentPacket::kSize ? InstrumentPacket::kSize : received;
    return received == expected ? ReplyResult::Full : ReplyResult::OtherLength;
}

void InstrumentTransport::NoteOutcome(bool answered, std::chrono::steady_clock::time_point started)
{
    // Each failure may have waited out the time-out; an instrument that keeps failing (every
    // exchange, or those of one kind between good ones) would hold the program that long again
    // and again.
    m_recentFailures = static_cast<uint8_t>(m_recentFailures << 1 | (answered ? 0 : 1));
    if (answered || m_lost || std::popcount(m_recentFailures) < kLostAfterFailures)
        return;
    m_lost = true;
    m_lostAt = std::chrono::steady_clock::now();
    // Only an instrument that made us wait is left alone for a while; one that is gone (its pipes
    // fail at once) may be looked for again at once.
    m_holdLoss = m_lostAt - started >= std::chrono::milliseconds(m_timeoutMs / 2);
}

bool InstrumentTransport::HoldingLoss()
{
    if (!m_lost)
        return false;
    if (m_holdLoss && std::chrono::steady_clock::now() - m_lostAt < std::chrono::milliseconds(m_lostHoldMs))
        return true;
    m_lost = false;
    return false;
}

void InstrumentTransport::ClearBuffers()
{
    m_request.fill(0);
    m_reply.fill(0);
}

ReplyResult InstrumentTransport::Exchange(std::initializer_list<uint8_t> bytes, uint32_t replyLength,
                                          bool clearBuffers)
{
    if (clearBuffers)
        ClearBuffers();
    size_t i = 0;
    for (uint8_t b : bytes)
        m_request[i++] = b;
    m_request[1] = static_cast<uint8_t>(i);
    m_requestLength = static_cast<uint32_t>(i);
    return Transact(replyLength);
}
