/*
 * Helpers that build and take apart frames for the remote-control tests, plus fakes for the host
 * and the socket. A frame has an 8-byte header, with the command at offset 0 and the payload
 * length at offset 4, followed by the payload. `SplitFrames` reads frames back with `le::ReadU32`
 * into `Message` values that tests compare. `FakeRemoteHost` holds public fields a test sets
 * beforehand and records each action or setter call as a line in `log`. `FakeSocketIo` feeds
 * queued inbound bytes to `Receive` and keeps what `Send` accepted, with switches for blocking,
 * partial sends, failure and peer close.
 */
#pragma once
// Fakes for the remote-control tests: a host that records what the server asked of the main window
// and the model, a socket that hands out scripted bytes and takes only part of what is sent, and
// helpers to build and parse frames.
#include "platform/LittleEndian.h"
#include "shell/RemoteProtocol.h"
#include "torvo/IRemoteHost.h"
#include "torvo/IRemoteSocketIo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace remote_test
{

// Example: a command with a 4-byte payload makes a 12-byte frame, with the payload starting at
// offset 8.
inline std::vector<uint8_t> Frame(uint32_t command, const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> f(8 + payload.size());
    remote::WriteU32(f.data(), command);
    remote::WriteU32(f.data() + 4, uint32_t(payload.size()));
    std::copy(payload.begin(), payload.end(), f.begin() + 8);
    return f;
}

inline std::vector<uint8_t> U32(uint32_t v)
{
    std::vector<uint8_t> p(4);
    remote::WriteU32(p.data(), v);
    return p;
}

inline std::vector<uint8_t> U16(uint16_t v)
{
    std::vector<uint8_t> p(2);
    remote::WriteU16(p.data(), v);
    return p;
}

// The code takes the first 2 bytes, bytes 2 and 3 stay zero, and the float takes bytes 4 to 7.
inline std::vector<uint8_t> Parameter(int16_t code, float value)
{
    std::vector<uint8_t> p(8, 0);
    remote::WriteU16(p.data(), uint16_t(code));
    remote::WriteF32(p.data() + 4, value);
    return p;
}

struct Message {
    uint32_t command;
    std::vector<uint8_t> payload;
    bool operator==(const Message&) const = default;
};

// Splits a byte stream into frames; a trailing partial frame is left in `rest`.
inline std::vector<Message> SplitFrames(const std::vector<uint8_t>& bytes,
                                        std::vector<uint8_t>* rest = nullptr)
{
    std::vector<Message> out;
    size_t i = 0;
    // The loop stops when fewer than 8 bytes remain or when the declared length runs past the end.
    // For example, a 12-byte frame followed by 5 bytes gives one message, and those 5 bytes are
    // left in `rest`. `i` never passes the size, so the subtractions cannot wrap.
    while (bytes.size() - i >= 8) {
        const uint32_t n = le::ReadU32(bytes.data() + i + 4);
        if (bytes.size() - i - 8 < n)
            break;
        out.push_back({le::ReadU32(bytes.data() + i),
                       std::vector<uint8_t>(bytes.begin() + long(i + 8), bytes.begin() + long(i + 8 + n))});
        i += 8 + n;
    }
    if (rest)
        rest->assign(bytes.begin() + long(i), bytes.end());
    return out;
}

class FakeRemoteHost : public IRemoteHost
{
  public:
    bool shown = true;
    bool enabled = true;
    int modeCode = 5;
    bool hasModel = true;
    MeasuringFamily family = MeasuringFamily::FlawDetection;
    // Indexed by `Number(id)`; `GetValue` reads from here without logging, and `SetValue` writes
    // here and logs.
    float values[53] = {};
    AScanMode aScanMode = AScanMode::Live;
    int applyResult = 0;
    // Filled with a repeated byte, at the sizes the protocol constants give, so tests can
    // recognise these bytes in what the server sends.
    std::vector<uint8_t> record = std::vector<uint8_t>(remote::kSetupSizeWithComment, 0x5A);
    std::vector<uint8_t> summary = std::vector<uint8_t>(remote::kSummarySize, 0x11);
    std::vector<std::string> log;

    bool IsWindowShown() const override { return shown; }
    void ShowWindow(bool show) override
    {
        shown = show;
        log.push_back(show ? "show" : "hide");
    }
    bool IsWindowEnabled() const override { return enabled; }
    void EnableWindow(bool enable) override
    {
        enabled = enable;
        log.push_back(enable ? "enable" : "disable");
    }
    void RemoteSwitchMode(int code) override { log.push_back("switch " + std::to_string(code)); }
    int RemoteModeCode() const override { return modeCode; }
    void RequestExit(uint32_t powerOff) override { log.push_back("exit " + std::to_string(powerOff)); }
    void NotifySettingsLoaded() override { log.push_back("loaded"); }
    void SetAlarmOutputsOff() override { log.push_back("alarms off"); }
    bool HasModel() const override { return hasModel; }
    MeasuringFamily ModelFamily() const override { return family; }
    float GetValue(ParamId id) const override { return values[Number(id)]; }
    void SetValue(ParamId id, float value) override
    {
        values[Number(id)] = value;
        char text[64];
        // `%g` keeps the text short: a value of 2.5 for parameter 7 logs as `set 7 2.5`.
        std::snprintf(text, sizeof text, "set %d %g", Number(id), double(value));
        log.push_back(text);
    }
    AScanMode GetAScanMode() const override { return aScanMode; }
    void SetAScanMode(AScanMode mode) override
    {
        aScanMode = mode;
        log.push_back("mode " + std::to_string(AScanModeNumber(mode)));
    }
    std::vector<uint8_t> BuildSetupRecord() override
    {
        log.push_back("build");
        return record;
    }
    void PushAllToDevice() override { log.push_back("push"); }
    // The record bytes are ignored: only the size and the a-scan flag are logged, and the preset
    // `applyResult` is returned.
    int ApplySetupRecord(const uint8_t*, size_t size, bool withAScan) override
    {
        log.push_back("apply " + std::to_string(size) + (withAScan ? " with a-scan" : " bare"));
        return applyResult;
    }
    std::vector<uint8_t> GetSettingsSummary() override { return summary; }
};

// A socket whose peer sends the queued inbound bytes and reads at most `sendChunk` bytes per call,
// blocking every other call when `alternateBlock` is set.
class FakeSocketIo : public IRemoteSocketIo
{
  public:
    std::deque<uint8_t> inbound;
    std::vector<uint8_t> sent;
    std::vector<size_t> offered; // sizes offered to Send
    size_t sendChunk = SIZE_MAX;
    bool alternateBlock = false;
    bool sendBlocked = false;
    bool peerClosed = false;
    bool receiveFails = false;
    bool closed = false;

    void Push(const std::vector<uint8_t>& bytes)
    {
        inbound.insert(inbound.end(), bytes.begin(), bytes.end());
    }

    // A set `receiveFails` takes priority over everything else. With nothing queued, a closed peer
    // reads as 0 and an open one as `kWouldBlock`.
    int64_t Receive(uint8_t* buffer, size_t max) override
    {
        if (receiveFails)
            return kFailed;
        if (inbound.empty())
            return peerClosed ? 0 : kWouldBlock;
        const size_t n = std::min(max, inbound.size());
        for (size_t i = 0; i < n; ++i) {
            buffer[i] = inbound.front();
            inbound.pop_front();
        }
        return int64_t(n);
    }
    int64_t Send(const uint8_t* data, size_t size) override
    {
        // The size is recorded before any blocking, so tests can see each retry, including blocked
        // ones.
        offered.push_back(size);
        if (sendBlocked)
            return kWouldBlock;
        // `m_blockNext` starts false and flips on each call, so the first call blocks, the second
        // goes through, and so on.
        if (alternateBlock) {
            m_blockNext = !m_blockNext;
            if (m_blockNext)
                return kWouldBlock;
        }
        // `sendChunk` caps how much is taken. For example, with a cap of 3 and 8 bytes offered, 3
        // bytes are taken and the caller must send the remaining 5.
        const size_t n = std::min(size, sendChunk);
        sent.insert(sent.end(), data, data + n);
        return int64_t(n);
    }
    void Close() override { closed = true; }

  private:
    bool m_blockNext = false;
};

} // namespace remote_test
