#pragma once
// The transport of the instrument link: one pair of pipes to one instrument and the exchange of a
// request packet for its reply. The pipes close with the transport; nothing above it knows whether
// a real or a simulated instrument answers.
#include "link/UsbEntryPoints.h"
#include "platform/InstrumentProtocol.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// How an exchange ended. The numbers are the link's historic results (0, 1, 2).
enum class ReplyResult : int {
    Failed = 0,      // nothing sent, nothing received, or the library reported an error
    Full = 1,        // the reply had the expected length
    OtherLength = 2, // a reply of another length; its bytes are kept
};

// One pipe handle of the USB library, closed when the object goes.
class UsbPipe
{
  public:
    UsbPipe() = default;
    UsbPipe(MpusbCloseFn close, UsbHandle handle) : m_close(close), m_handle(handle) {}
    ~UsbPipe() { Reset(); }
    UsbPipe(UsbPipe&& other) noexcept;
    UsbPipe& operator=(UsbPipe&& other) noexcept;
    UsbPipe(const UsbPipe&) = delete;
    UsbPipe& operator=(const UsbPipe&) = delete;

    bool Valid() const { return m_handle != kInvalidUsbHandle; }
    UsbHandle Get() const { return m_handle; }
    void Reset();

  private:
    MpusbCloseFn m_close = nullptr;
    UsbHandle m_handle = kInvalidUsbHandle;
};

// Milliseconds on a steady clock; the link's waits are measured with it. Tests give the simulated
// instrument's virtual clock, on which a time-out costs no wall time.
using LinkClock = std::function<uint64_t()>;
uint64_t SteadyClockMs();

// What the transport waits for, and when it gives an instrument up.
struct TransportLimits {
    // One exchange, its write and its read together, waits at most this long.
    uint32_t exchangeMs = 500;
    // Exchanges that failed one after the other may have waited this long in all before the
    // instrument counts as lost; 0: only the run of failures below decides.
    uint32_t stallBudgetMs = 1000;
    // A lost instrument that made us wait is not looked for again for this long.
    uint32_t lostHoldMs = 5000;
    // This many failed exchanges within `failingWindowMs` make the link "failing": worth telling the
    // operator although the instrument still answers most exchanges.
    uint32_t failingCount = 3;
    uint32_t failingWindowMs = 60000;
};

class InstrumentTransport
{
  public:
    static constexpr const char* kDeviceString = "vid_04d8&pid_fe0b";
    static constexpr const char* kPipeName = "\\MCHP_EP1";

    // Failed exchanges (no reply within the time-out, or a write that did not go) among the last
    // eight that make the instrument count as lost: from then on every exchange fails at once,
    // so the caller's failed frame read takes it back to the start page. When it was lost by
    // waiting out time-outs, it is not looked for again for the hold.
    static constexpr int kLostAfterFailures = 3;

    InstrumentTransport(const UsbEntryPoints& usb, const TransportLimits& limits, LinkClock clock = {});

    // Whether the library offers what finding and opening an instrument takes.
    bool CanOpen() const { return m_usb.getDeviceCount && m_usb.open && m_usb.close; }
    bool CanExchange() const { return m_usb.open && m_usb.write && m_usb.read; }
    // Instruments the library sees; 0 when it cannot tell.
    uint32_t DeviceCount() const;
    // Opens both pipes of `instance`; on failure none stays open.
    bool Open(uint32_t instance);
    void Close();
    bool IsOpen() const { return m_writePipe.Valid() && m_readPipe.Valid(); }

    // Exchanges the prepared request (Request, RequestLength) expecting `replyLength` bytes.
    ReplyResult Transact(uint32_t replyLength);
    // Builds the request from `bytes` (length byte filled in), clears both buffers when asked,
    // and exchanges it.
    ReplyResult Exchange(std::initializer_list<uint8_t> bytes, uint32_t replyLength,
                         bool clearBuffers = false);
    // Clears both buffers, for a request built in place.
    void ClearBuffers();

    uint8_t* Request() { return m_request.data(); }
    void SetRequestLength(uint32_t length) { m_requestLength = length; }
    const uint8_t* Reply() const { return m_reply.data(); }
    uint32_t ReplyLength() const { return m_replyLength; }

    // While set, every exchange is refused: a long transfer lets window messages through, and
    // nothing reached through them may come between its chunks.
    bool Refusing() const { return m_refusing; }
    bool SetRefusing(bool on);

    // Whether the instrument answers now: after an unanswered request the resynchronisation, else
    // one short question without effect on the instrument. False once it counts as lost.
    bool CheckInstrument();

    bool IsLost() const { return m_lost; }
    // True while a lost instrument is not to be looked for; ends the loss after the hold. Its
    // recent failures still count then, so one more may make it lost again.
    bool HoldingLoss();
    // The operator asks for the instrument: a loss is not held against it any longer (its recent
    // failures still count, as after the hold).
    void LookAgain();

    // True once when a failed exchange brought those of the last window to the failing count; not
    // again for a whole window after that.
    bool TakeFailingNotice();

    void SetClock(LinkClock clock);
    const TransportLimits& Limits() const { return m_limits; }

  private:
    UsbEntryPoints m_usb;
    TransportLimits m_limits;
    LinkClock m_clock;
    UsbPipe m_writePipe;
    UsbPipe m_readPipe;
    std::array<uint8_t, InstrumentPacket::kSize> m_request{};
    std::array<uint8_t, InstrumentPacket::kSize> m_reply{};
    std::array<uint8_t, InstrumentPacket::kSize> m_received{};
    // Commands of the requests whose replies may still be on the way; empty while in step.
    std::vector<uint8_t> m_unanswered;
    uint32_t m_requestLength = 0;
    uint32_t m_replyLength = 0;
    bool m_refusing = false;
    uint8_t m_recentFailures = 0; // one bit per exchange, the newest lowest
    uint64_t m_stalledMs = 0;     // waited in the failed exchanges since the last answered one
    bool m_lost = false;
    uint64_t m_lostAt = 0;
    bool m_holdLoss = false;
    std::deque<uint64_t> m_failures; // times of the failed exchanges of the last window
    bool m_failingNotice = false;
    std::optional<uint64_t> m_failingToldAt;

    // The time an exchange begun at `started` may still wait.
    uint32_t Remaining(uint64_t started) const;
    // Records the outcome of one exchange begun at `started`.
    void NoteOutcome(bool answered, uint64_t started);
    // Reads until the reply to `command` comes, within the time left of the exchange begun at
    // `started`; replies to other commands are late ones and dropped. The reply is in m_received.
    bool ReadReplyTo(uint8_t command, uint32_t expected, uint64_t started, uint32_t* received);
    // After an unanswered request its reply may still come, and the next request's reply could not
    // be told from it by its command alone: a request of another command, answered, shows that
    // nothing earlier is left on the way (the instrument answers in order).
    bool Resynchronise();
    void NoteUnanswered(uint8_t command);
    void NoteFailingLink(uint64_t now);
};
