#pragma once
// The simulated instrument: one request packet in, one reply (or none) out. It keeps the state a
// real instrument keeps (identity, registers, file store, real-time log recording) and plays the
// faults it is given. The socket daemon and the in-process USB functions both serve it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimClock.h"
#include "sim/SimFileStore.h"
#include "sim/SimFrameSynth.h"
#include "sim/SimSettings.h"

namespace torvo::sim
{

struct SimReply {
    bool sent = false;          // false: the instrument does not answer
    std::vector<uint8_t> bytes; // the reply packet, at most 64 bytes
    uint32_t delayMs = 0;       // how long after the request it comes
};

class SimInstrument
{
  public:
    // Without a clock the instrument runs on a virtual clock of its own.
    explicit SimInstrument(SimSettings settings, std::shared_ptr<SimClock> clock = nullptr);
    ~SimInstrument();
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // Opens the storage folder and creates Init.ini when it is missing. Must succeed before use.
    bool Start(std::string* error);

    // One exchange. Requests of more than 64 bytes, and malformed ones, get a 1-byte failure reply.
    SimReply Exchange(const uint8_t* request, size_t size);

    // Present = powered and plugged in: what a device count sees.
    bool IsPresent() const;

    // The host opened / closed its pipes. The daemon reports a client's first exchange and its
    // hang-up; the in-process USB functions report pipe opens and closes.
    void HostConnected();
    void HostDisconnected();

    // ---- control API for tests and the daemon ----
    void AddFault(const SimFault& fault);
    void ClearFaults();
    void Unplug();
    void Plug();
    bool IsPoweredOn() const;
    void PowerOn(); // starting the instrument again after a power-off command
    SimClock& Clock() { return *m_clock; }
    // Moves a virtual clock on (and records real-time samples that fall due); no-op on the wall clock.
    void AdvanceClock(uint64_t ms);
    // Each exchange as one log line: "41 02 => 41 03 03" or "... => none".
    void SetLogSink(std::function<void(const std::string&)> sink);
    void SetTestBlock(const SimTestBlock& block);

    uint8_t WrittenRegister(uint16_t reg) const;
    uint8_t ReadRegister(uint16_t reg) const; // what command 'B' would answer
    bool ScreenBlanked() const;
    uint8_t SensorId() const;
    uint8_t DeviceTag() const;
    uint64_t Exchanges() const;
    const SimFrameSynth::Capture& LastCapture() const { return m_capture; }
    SimFileStore& Files() { return m_files; }
    const SimSettings& Settings() const { return m_settings; }

  private:
    std::vector<uint8_t> Handle(const uint8_t* req, size_t size, bool* noReply);
    std::vector<uint8_t> HandleFile(const uint8_t* req, size_t size);
    std::vector<uint8_t> Reply(const uint8_t* req, size_t length) const;
    std::vector<uint8_t> Fail(const uint8_t* req) const;
    void WriteRegisterLocked(uint16_t reg, uint8_t value);
    uint8_t ReadRegisterLocked(uint16_t reg) const;
    void CaptureFrame();
    void LatchCounts();
    std::string LogLine(const uint8_t* req, size_t size, const SimReply& reply, bool maskPayload) const;
    bool IsLockFile(const std::string& name) const;
    void ArmCheckAfterWrite(const std::string& name);
    void StartRecording();
    void RecordDueSamples();
    void AppendSamples(uint64_t count);
    void ResetVolatileState();

    mutable std::mutex m_mutex;
    SimSettings m_settings;
    std::shared_ptr<SimClock> m_clock;
    SimFileStore m_files;
    SimFrameSynth m_synth;
    SimFrameSynth::Capture m_capture;
    std::array<uint8_t, 65536> m_writeBank{};
    std::array<uint8_t, 78> m_counts{}; // latched time-of-flight registers 66..77 (index = register)
    std::function<void(const std::string&)> m_log;

    bool m_powered = true;
    bool m_plugged = true;
    bool m_blanked = false;
    uint8_t m_sensorId = 0;
    uint8_t m_deviceTag = 0;
    uint64_t m_exchanges = 0;
    uint64_t m_frameNumber = 0;
    bool m_hasFrame = false;

    // Listing in progress (A8 .. A1 .. A4).
    std::vector<uint8_t> m_listing;
    size_t m_listingPos = 0;
    uint32_t m_chunkNumber = 0; // data chunks since the last open

    // Real-time log recording while the host is away.
    int m_hostConnections = 0;
    bool m_freshlyArmed = false;
    int m_recordingLog = 0; // 1..30 while recording
    uint64_t m_nextSampleMs = 0;
};

} // namespace torvo::sim
