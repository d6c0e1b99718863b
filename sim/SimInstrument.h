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
    SimClock& Clock() { return *clock_; }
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
    const SimFrameSynth::Capture& LastCapture() const { return capture_; }
    SimFileStore& Files() { return files_; }
    const SimSettings& Settings() const { return settings_; }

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

    mutable std::mutex mutex_;
    SimSettings settings_;
    std::shared_ptr<SimClock> clock_;
    SimFileStore files_;
    SimFrameSynth synth_;
    SimFrameSynth::Capture capture_;
    std::array<uint8_t, 65536> writeBank_{};
    std::array<uint8_t, 78> counts_{}; // latched time-of-flight registers 66..77 (index = register)
    std::function<void(const std::string&)> log_;

    bool powered_ = true;
    bool plugged_ = true;
    bool blanked_ = false;
    uint8_t sensorId_ = 0;
    uint8_t deviceTag_ = 0;
    uint64_t exchanges_ = 0;
    uint64_t frameNumber_ = 0;
    bool hasFrame_ = false;

    // Listing in progress (A8 .. A1 .. A4).
    std::vector<uint8_t> listing_;
    size_t listingPos_ = 0;
    uint32_t chunkNumber_ = 0; // data chunks since the last open

    // Real-time log recording while the host is away.
    int hostConnections_ = 0;
    bool freshlyArmed_ = false;
    int recordingLog_ = 0; // 1..30 while recording
    uint64_t nextSampleMs_ = 0;
};

} // namespace torvo::sim
