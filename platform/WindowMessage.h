#pragma once
// Window messages between the parts of a program: a code numbered from WM_APP and two arguments.
// Sending delivers at once (a direct call); posting queues the message on the event loop.
#include <cstdint>

namespace torvo
{

inline constexpr uint32_t WM_APP = 0x8000;

struct WindowMessage {
    uint32_t code = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class IMessageTarget
{
  public:
    virtual ~IMessageTarget() = default;
    // Queues the message; it is handled later on the target's event loop. False when it cannot be
    // queued (no event loop object, target gone).
    virtual bool PostMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
    // Handles the message now and returns the handler's result.
    virtual intptr_t SendMessage(uint32_t code, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
};

} // namespace torvo
