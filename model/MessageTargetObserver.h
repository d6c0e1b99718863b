#pragma once
// Delivers parameter notices to a message target as sent window messages (code, wParam = the
// parameter number or the A-scan mode notice's, lParam 0), for windows that handle them in their
// message handler.
#include "model/IParamObserver.h"
#include "platform/WindowMessage.h"

class MessageTargetObserver final : public IParamObserver
{
  public:
    explicit MessageTargetObserver(torvo::IMessageTarget* target) : m_target(target) {}
    void OnParamMessage(ParamMessage message, ParamId id) override
    {
        if (m_target)
            m_target->SendMessage(message, static_cast<uintptr_t>(Number(id)), 0);
    }
    void OnAScanModeChanged() override
    {
        if (m_target)
            m_target->SendMessage(kParamValue, kAScanModeNoticeNumber, 0);
    }

  private:
    torvo::IMessageTarget* m_target;
};
