#pragma once
// The messages a long link transfer posts to the window that follows it. They are numbered among
// the program's window messages (shell/base/WindowMessages.h lists them all).
#include "platform/WindowMessage.h"

#include <cstdint>

// posted by the link to the progress window during long transfers; wParam percent done
inline constexpr uint32_t WM_TRANSFER_PROGRESS = torvo::WM_APP + 0x127;
inline constexpr uint32_t WM_TRANSFER_DONE = torvo::WM_APP + 0x128;
