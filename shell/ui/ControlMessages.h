#pragma once
// Notices the owner-drawn buttons send to their parent. Delivered synchronously through the
// button's Message signal as (code, wParam, lParam), so the parent has acted before the button
// carries on.
#include "platform/WindowMessage.h"

#include <cstdint>

namespace controls
{

// a click that reaches the parent, and every auto-repeat tick; wParam the control identifier
// (BN_CLICKED, 0, in the high word), lParam the button
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t BN_CLICKED = 0;
// the auto-repeat of a held button stopped; wParam the control identifier, lParam 0
inline constexpr uint32_t WM_REPEAT_END = torvo::WM_APP + 0x136;
// a left-button press that began on the button ended while no repeat ran; wParam the control
// identifier, lParam the button
inline constexpr uint32_t WM_BUTTON_RELEASED = torvo::WM_APP + 0x137;

} // namespace controls
