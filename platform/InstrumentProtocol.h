#pragma once
// Wire format of the instrument's command packets: one request of at most 64 bytes
// [command, total length, payload...], one reply whose length is fixed by the request.
// Multi-byte numbers are little-endian. Both ends of the pipe speak it: the instrument link and the
// simulated instrument, so it sits below both.
#include <cstddef>
#include <cstdint>

enum class InstrumentCommand : uint8_t {
    FrameStatus = 0x41,     // 'A'
    AScanBlock = 0x28,      // '('
    ReadRegister = 0x42,    // 'B'
    WriteRegister = 0x43,   // 'C'
    FirmwareVersion = 0x44, // 'D'
    PowerOff = 0x46,        // 'F'
    Identify = 0x49,        // 'I'
    UnblankScreen = 0x4B,   // 'K'
    BlankScreen = 0x4C,     // 'L'
    WriteSensorId = 0x54,   // 'T'
    ReadSensorId = 0x55,    // 'U'
    FileSystem = 0xA0,
};

enum class FileSubCommand : uint8_t {
    NextListPiece = 0xA1,
    Create = 0xA2,
    OpenRead = 0xA3,
    Close = 0xA4,
    Write = 0xA5,
    Read = 0xA6,
    Delete = 0xA7,
    StartListing = 0xA8,
    TagDevice = 0xB1,
    PresencePing = 0xB2,
    OpenUpdate = 0xB4,
    Seek = 0xB5,
    Patch = 0xB7,
};

namespace InstrumentPacket
{
constexpr size_t kSize = 64;
// Data bytes one read or write chunk carries.
constexpr uint32_t kChunk = 50;
// Longest name a file request can carry: 64 bytes less header, sub-command and terminator.
constexpr size_t kMaxNameBytes = kSize - 4;
// Names in the patch request occupy bytes 3..16: 13 characters and the terminator.
constexpr size_t kMaxPatchNameBytes = 13;
constexpr size_t kPatchRequestLength = 21;

// Reply lengths of the single commands.
constexpr uint32_t kFrameStatusReply = 3;
constexpr uint32_t kAScanBlockReply = 42;
constexpr uint32_t kRegisterReply = 5;
constexpr uint32_t kFirmwareReply = 4;
constexpr uint32_t kPowerOffReply = 3;
constexpr uint32_t kIdentifyReply = 3;
constexpr uint32_t kScreenReply = 2;
constexpr uint32_t kWriteSensorIdReply = 2;
constexpr uint32_t kReadSensorIdReply = 3;
// Reply lengths of the file sub-commands (reads add their data bytes to 2).
constexpr uint32_t kListStartReply = 4;
constexpr uint32_t kOpenReply = 6;
constexpr uint32_t kCreateReply = 3;
constexpr uint32_t kSeekReply = 3;
constexpr uint32_t kShortReply = 2; // close, write, delete, patch, tag
constexpr uint32_t kPingReply = 4;
} // namespace InstrumentPacket

// Register numbers. A multi-byte value starts at its low byte; the rest follow in ascending order.
// Registers 20 to 35 are both written (gate settings) and read (gate results after a capture).
namespace InstrumentRegister
{
constexpr uint16_t kRange = 1;        // 3 bytes, 0.01 µs
constexpr uint16_t kVariantProbe = 2; // hardware variant read back after writing 0 (range byte 2)
constexpr uint16_t kDelay = 4;        // 2 bytes, 0.01 µs
constexpr uint16_t kPrfPeriod = 6;    // 2 bytes, µs
constexpr uint16_t kFilter = 8;
constexpr uint16_t kGain = 9; // half dB
constexpr uint16_t kPulserMode = 10;
constexpr uint16_t kPulseWidth = 11; // 1 byte, 2 on extended models
constexpr uint16_t kPulseWidthHigh = 12;
constexpr uint16_t kOpenMarker = 13;  // written with 12 when the link opens
constexpr uint16_t kFiringLevel = 14; // 2 bytes
constexpr uint16_t kDisplayMode = 18;
constexpr uint16_t kAcquire = 19;        // write 0 then 1 to capture; read: frame and flank status
constexpr uint16_t kGateAThreshold = 20; // 2 bytes; read: gate A amplitude
constexpr uint16_t kGateAStart = 22;     // 3 bytes; read: gate A flank time
constexpr uint16_t kGateAEnd = 25;       // 3 bytes; read: gate A peak time
constexpr uint16_t kGateBThreshold = 28; // 2 bytes; read: gate B amplitude
constexpr uint16_t kGateBStart = 30;     // 2 bytes; read: gate B flank time (3 bytes)
constexpr uint16_t kGateBEnd = 33;       // 3 bytes; read: gate B peak time
constexpr uint16_t kMeasModeFlag = 36;
constexpr uint16_t kAlarmOutputs = 48;
constexpr uint16_t kReject = 53;  // 2 bytes
constexpr uint16_t kControl = 55; // bit 0 time-of-flight mode, bit 1 latch counts, bit 2 auto delay
constexpr uint16_t kGateAThresholdCopy = 56; // 2 bytes
constexpr uint16_t kGateAStartCopy = 58;     // 2 bytes
constexpr uint16_t kGateAEndCopy = 60;       // 2 bytes
constexpr uint16_t kGateAStartCopy2 = 62;    // 2 bytes
constexpr uint16_t kGateAEndCopy2 = 64;      // 2 bytes
constexpr uint16_t kCounts = 66;             // 12 bytes of latched time-of-flight counts
constexpr uint16_t kThicknessCount = 66;     // 3 bytes; also the material count
constexpr uint16_t kEchoCount1 = 69;         // 3 bytes
constexpr uint16_t kEchoCount2 = 72;         // 3 bytes
constexpr uint16_t kDelayedEchoCount = 75;   // 3 bytes
constexpr uint16_t kCountsEnd = 77;          // last byte of the counts
constexpr uint16_t kCapability85 = 85;
constexpr uint16_t kFrameReset = 0x0C00;

constexpr uint8_t kControlTofMode = 0x01;
constexpr uint8_t kControlLatchCounts = 0x02;
constexpr uint8_t kControlAutoDelay = 0x04;
} // namespace InstrumentRegister
