#pragma once
// Notices the owner-drawn buttons send to their parent besides a click (a click is the button's
// clicked() alone). Delivered synchronously through the button's Message signal as (code, wParam,
// lParam), so the parent has acted before the button carries on.
#include "shell/WindowMessages.h"

namespace controls
{

// the auto-repeat of a held button stopped; wParam the control identifier, lParam 0
using ::WM_REPEAT_END;
// a left-button press that began on the button ended while no repeat ran; wParam the control
// identifier, lParam the button
using ::WM_BUTTON_RELEASED;

} // namespace controls
