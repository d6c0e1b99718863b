#pragma once
// Wire format of the instrument's command packets: one request of at most 64 bytes
// [command, total length, payload...], one reply whose length is fixed by the request.
// Multi-byte numbers are little-endian. Kept apart from the transactions in CUSBInstrument.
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
