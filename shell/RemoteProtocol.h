#pragma once
// The remote-control wire format: every message in both directions is a little-endian header of a
// 32-bit command and a 32-bit payload length, followed by the payload.
#include "link/SetupRecordLayout.h"
#include "platform/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace remote
{

inline constexpr uint16_t kDefaultPort = 29202;
inline constexpr size_t kHeaderSize = 8;
// Frames go to the socket in pieces of at most this many bytes.
inline constexpr size_t kSendPieceSize = 8192;
// The largest payload the peer ever needs to send is the set-up record with its comment; anything much
// longer is not ours to buffer, and the connection is closed.
inline constexpr uint32_t kMaxPayload = 4096;

// Commands from the peer.
enum PeerCommand : uint32_t {
    kShowWindow = 0x1000,
    kEnableWindow = 0x1001,
    kSwitchMode = 0x1002,
    kStreaming = 0x1003,
    kGetSummary = 0x1004,
    kSetParameter = 0x1005,
    kSetRunState = 0x1006,
    kGetSetup = 0x1007,
    kLoadSetup = 0x1008,
    kExit = 0x1009,
    kGetVersion = 0x100A,
};

// Messages to the peer.
enum ProgramMessage : uint32_t {
    kModeReport = 0x1000,
    kAScanFrame = 0x1001,
    kSettingsSummary = 0x1002,
    kParameterReport = 0x1003,
    kSetupRecord = 0x1004,
    kSetupRefused = 0x1005,
    kVersion = 0x1006,
};

// The program version answered to kGetVersion: 2 in the high half, 8 in the low half.
inline constexpr uint32_t kProgramVersion = 0x00020008;

// Payload sizes.
inline constexpr size_t kAScanFrameSize = 748;
inline constexpr size_t kSummarySize = 104;
inline constexpr size_t kParameterSize = 8;
inline constexpr size_t kSetupSizeBare = SetupRecord::kBaseSize;
inline constexpr size_t kSetupSizeWithAScan = SetupRecord::kAScanSize;
inline constexpr size_t kSetupSizeWithComment = SetupRecord::kCommentSize;
static_assert(kSetupSizeWithComment <= kMaxPayload);

// Mode codes of the page shown.
enum ModeCode : int {
    kModeFlaw = 0,
    kModeThicknessCal = 1,
    kModeThicknessMeas = 2,
    kModeCorrosionCal = 3,
    kModeCorrosionMeas = 4,
    kModeOther = 5,
};

using le::WriteF32;
using le::WriteU16;
using le::WriteU32;

} // namespace remote
