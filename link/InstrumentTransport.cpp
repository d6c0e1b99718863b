#include "link/InstrumentTransport.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <utility>

uint64_t SteadyClockMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

InstrumentTransport::InstrumentTransport(const UsbEntryPoints& usb, const TransportLimits& limits,
                                         LinkClock clock)
    : m_usb(usb), m_limits(limits)
{
    SetClock(std::move(clock));
}

void InstrumentTransport::SetClock(LinkClock clock)
{
    m_clock = clock ? std::move(clock) : LinkClock(&SteadyClockMs);
}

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
    // New pipes: nothing a request of the last connection left unanswered arrives on them. Kept, a
    // run of failures that used up every question of the resynchronisation would fail every
    // exchange of the new connection.
    m_unanswered.clear();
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
    if (!m_unanswered.empty() && !Resynchronise()) {
        m_replyLength = 0;
        return ReplyResult::Failed;
    }
    const uint8_t command = m_request[0];
    const uint64_t started = m_clock();
    uint32_t sent = 0;
    if (m_usb.write(m_writePipe.Get(), m_request.data(), m_requestLength, &sent, Remaining(started)) == 0) {
        NoteUnanswered(command);
        NoteOutcome(false, started);
        return ReplyResult::Failed;
    }
    const uint32_t expected = m_replyLength;
    if (expected == 0) {
        NoteOutcome(true, started);
        return ReplyResult::Full;
    }
    uint32_t received = 0;
    if (!ReadReplyTo(command, expected, started, &received)) {
        m_replyLength = 0;
        NoteUnanswered(command);
        NoteOutcome(false, started);
        return ReplyResult::Failed;
    }
    NoteOutcome(true, started);
    // The library was given `expected` bytes of room; a larger count is only a length report.
    std::copy_n(m_received.begin(), std::min<size_t>({expected, received, InstrumentPacket::kSize}),
                m_reply.begin());
    m_replyLength = received > InstrumentPacket::kSize ? InstrumentPacket::kSize : received;
    return received == expected ? ReplyResult::Full : ReplyResult::OtherLength;
}

bool InstrumentTransport::ReadReplyTo(uint8_t command, uint32_t expected, uint64_t started,
                                      uint32_t* received)
{
    // Every reply starts with the command it answers. A bound on the replies dropped keeps a
    // device that floods the pipe from holding the thread, whatever its clock says.
    constexpr int kMaxDropped = 16;
    const uint32_t room = std::min<uint32_t>(expected, InstrumentPacket::kSize);
    for (int dropped = 0; dropped <= kMaxDropped; ++dropped) {
        const uint32_t wait = Remaining(started);
        *received = 0;
        if (wait == 0 || m_usb.read(m_readPipe.Get(), m_received.data(), room, received, wait) == 0)
            return false;
        if (*received >= 1 && m_received[0] == command)
            return true;
    }
    return false;
}

void InstrumentTransport::NoteUnanswered(uint8_t command)
{
    if (std::find(m_unanswered.begin(), m_unanswered.end(), command) == m_unanswered.end())
        m_unanswered.push_back(command);
}

bool InstrumentTransport::CheckInstrument()
{
    if (!IsOpen() || !CanExchange() || m_refusing || m_lost)
        return false;
    // With nothing on the way, the resynchronisation's question is a plain check.
    return Resynchronise();
}

bool InstrumentTransport::Resynchronise()
{
    // Questions without effect on the instrument; one whose command no unanswered request had.
    static constexpr std::pair<InstrumentCommand, uint32_t> kProbes[] = {
        {InstrumentCommand::FirmwareVersion, InstrumentPacket::kFirmwareReply},
        {InstrumentCommand::ReadSensorId, InstrumentPacket::kReadSensorIdReply},
        {InstrumentCommand::Identify, InstrumentPacket::kIdentifyReply},
    };
    const auto* probe = std::find_if(std::begin(kProbes), std::end(kProbes), [this](const auto& p) {
        return std::find(m_unanswered.begin(), m_unanswered.end(), static_cast<uint8_t>(p.first)) ==
               m_unanswered.end();
    });
    const uint64_t started = m_clock();
    if (probe == std::end(kProbes)) {
        NoteOutcome(false, started);
        return false;
    }
    const uint8_t request[2] = {static_cast<uint8_t>(probe->first), 2};
    uint32_t sent = 0;
    uint32_t received = 0;
    if (m_usb.write(m_writePipe.Get(), request, sizeof request, &sent, Remaining(started)) == 0 ||
        !ReadReplyTo(request[0], probe->second, started, &received)) {
        NoteUnanswered(request[0]);
        NoteOutcome(false, started);
        return false;
    }
    // In step again. The instrument answered, so a stall has ended; the request that follows is
    // the exchange that counts.
    m_unanswered.clear();
    m_stalledMs = 0;
    return true;
}

uint32_t InstrumentTransport::Remaining(uint64_t started) const
{
    // Every exchange holds the program's one thread while it waits: a single one never longer than
    // its own limit, and a run of failing ones no longer than the stall budget in all.
    uint64_t allowed = m_limits.exchangeMs;
    if (m_limits.stallBudgetMs > 0)
        allowed = std::min<uint64_t>(allowed, m_limits.stallBudgetMs -
                                                  std::min<uint64_t>(m_stalledMs, m_limits.stallBudgetMs));
    const uint64_t spent = m_clock() - started;
    return spent >= allowed ? 0 : uint32_t(allowed - spent);
}

void InstrumentTransport::NoteOutcome(bool answered, uint64_t started)
{
    const uint64_t now = m_clock();
    m_recentFailures = static_cast<uint8_t>(m_recentFailures << 1 | (answered ? 0 : 1));
    if (answered) {
        m_stalledMs = 0;
        return;
    }
    m_stalledMs += now - started;
    NoteFailingLink(now);
    // An instrument that keeps failing (every exchange, or those of one kind between good ones)
    // would hold the program again and again; one that made us wait the whole budget is gone.
    const bool stalled = m_limits.stallBudgetMs > 0 && m_stalledMs >= m_limits.stallBudgetMs;
    if (m_lost || (!stalled && std::popcount(m_recentFailures) < kLostAfterFailures))
        return;
    m_lost = true;
    m_lostAt = now;
    // The loss is told on its own (the screen gives way to the start page); the failures that led
    // to it say nothing of the instrument that is plugged in next.
    m_failures.clear();
    m_failingNotice = false;
    // Only an instrument that made us wait is left alone for a while; one that is gone (its pipes
    // fail at once) may be looked for again at once.
    m_holdLoss = stalled || now - started >= m_limits.exchangeMs / 2;
}

void InstrumentTransport::NoteFailingLink(uint64_t now)
{
    m_failures.push_back(now);
    while (!m_failures.empty() && now - m_failures.front() >= m_limits.failingWindowMs)
        m_failures.pop_front();
    if (m_limits.failingCount == 0 || m_failures.size() < m_limits.failingCount)
        return;
    if (m_failingToldAt && now - *m_failingToldAt < m_limits.failingWindowMs)
        return;
    // Told once; the failures told about do not count towards the next notice.
    m_failingNotice = true;
    m_failingToldAt = now;
    m_failures.clear();
}

bool InstrumentTransport::HoldingLoss()
{
    if (!m_lost)
        return false;
    if (m_holdLoss && m_clock() - m_lostAt < m_limits.lostHoldMs)
        return true;
    m_lost = false;
    m_stalledMs = 0;
    return false;
}

void InstrumentTransport::LookAgain()
{
    if (!m_lost)
        return;
    m_lost = false;
    m_holdLoss = false;
    m_stalledMs = 0;
}

bool InstrumentTransport::TakeFailingNotice()
{
    return std::exchange(m_failingNotice, false);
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
