#pragma once
// Messages the A-scan painter posts to its parent window.
#include "platform/WindowMessage.h"

#include <cstdint>

namespace torvo
{

inline constexpr uint32_t WM_HALF_SCREEN = WM_APP + 0x135; // wParam 1 on, 0 off
inline constexpr uint32_t WM_PANEL_CLOSE = WM_APP + 0x124;

// Resource ids of the painter's pictures, icons and cursors.
inline constexpr int kPicMinusIdle = 354, kPicMinusRepeat = 355, kPicPlusIdle = 356, kPicPlusRepeat = 357;
inline constexpr int kIconPeakHold = 189, kIconFrozen = 190, kIconHeldEvaluation = 368;
inline constexpr int kCursorNormal = 160, kCursorBar = 162, kCursorEnd = 163, kCursorPlace = 353,
                     kCursorButton = 358;
inline constexpr int kStatusIconCommand = 10038;

} // namespace torvo
