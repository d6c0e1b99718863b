#pragma once
// The receiver of parameter notices: the control a parameter is bound to, or the screen that the
// model reports to. Notices are delivered synchronously, inside the operation that caused them.
#include "model/ParamId.h"
#include "platform/WindowMessage.h"

#include <cstdint>
#include <memory>

// The notices, numbered as the window messages that carry them (wParam = parameter number).
enum ParamMessage : uint32_t {
    kParamValue = torvo::WM_APP + 0x102, // the value changed
    kParamStep = torvo::WM_APP + 0x103,  // the step index changed
    kParamState = torvo::WM_APP + 0x104, // enabled / can-step-up / can-step-down changed
};

// Where notices travel as window messages, the A-scan mode notice is a value notice with this
// wParam (no parameter has this number).
inline constexpr uintptr_t kAScanModeNoticeNumber = 100;

class IParamObserver
{
  public:
    IParamObserver();
    IParamObserver(const IParamObserver&) = delete;
    IParamObserver& operator=(const IParamObserver&) = delete;
    virtual ~IParamObserver();

    virtual void OnParamMessage(ParamMessage message, ParamId id) = 0;
    // The model's A-scan mode changed. Only the screen that the model reports to hears it.
    virtual void OnAScanModeChanged() {}

    // A handle that expires when this observer is destroyed. Whoever keeps an observer for later
    // holds the handle, so an observer that is gone simply receives nothing (like a window that
    // no longer exists), instead of being called through a dangling pointer.
    std::weak_ptr<IParamObserver* const> Handle() const { return m_alive; }

  private:
    std::shared_ptr<IParamObserver* const> m_alive;
};
