#pragma once
// What the A-scan painter's logic asks of the window that shows it: blits, timers, mouse capture,
// pointer confinement, the status icon, the cursor and messages to the parent window.
#include "screens/AScanView.h"

#include <cstdint>

namespace torvo
{

class IAScanPainterHost
{
  public:
    virtual ~IAScanPainterHost() = default;
    // The display raster (or the overlay) changed: copy it to the screen.
    virtual void ShowDisplay() = 0;
    // Paint again from what is current (overlay on/off, gain readout up/down).
    virtual void Repaint() = 0;
    // Queued on the event loop, like a posted window message.
    virtual void PostToParent(uint32_t code, uintptr_t wParam, intptr_t lParam) = 0;
    virtual void SetControlHeight(int height) = 0;
    virtual void StartRepeatTimer(int intervalMs) = 0;
    virtual void KillRepeatTimer() = 0;
    // Monotonic milliseconds.
    virtual int64_t NowMs() = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // Keeps the pointer inside the rectangle (client coordinates) until released.
    virtual void ConfinePointer(const ClipRect& rect) = 0;
    virtual void ReleasePointer() = 0;
    virtual void MovePointerToCentre() = 0;
    // Icon resource id, 0 hides the status icon.
    virtual void SetStatusIcon(int iconId) = 0;
    virtual void SetCursorShape(int cursorId) = 0;
};

// For a painter without a window (tests, benchmarks, printing).
class NullAScanPainterHost : public IAScanPainterHost
{
  public:
    void ShowDisplay() override {}
    void Repaint() override {}
    void PostToParent(uint32_t, uintptr_t, intptr_t) override {}
    void SetControlHeight(int) override {}
    void StartRepeatTimer(int) override {}
    void KillRepeatTimer() override {}
    int64_t NowMs() override { return 0; }
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    void ConfinePointer(const ClipRect&) override {}
    void ReleasePointer() override {}
    void MovePointerToCentre() override {}
    void SetStatusIcon(int) override {}
    void SetCursorShape(int) override {}
};

} // namespace torvo
