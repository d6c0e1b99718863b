#pragma once
// A non-owning reference to an observer that reads as none once the observer is destroyed.
#include "model/IParamObserver.h"

class ObserverRef
{
  public:
    ObserverRef() = default;
    explicit ObserverRef(IParamObserver* observer)
    {
        if (observer)
            m_handle = observer->Handle();
    }
    // The observer while it exists, else nullptr.
    IParamObserver* Get() const
    {
        auto locked = m_handle.lock();
        return locked ? *locked : nullptr;
    }
    void Send(ParamMessage message, ParamId id) const
    {
        // Keep the control block alive for the call; the observer itself must not destroy itself
        // from inside its handler.
        if (auto locked = m_handle.lock())
            (*locked)->OnParamMessage(message, id);
    }
    void SendAScanModeChanged() const
    {
        if (auto locked = m_handle.lock())
            (*locked)->OnAScanModeChanged();
    }

  private:
    std::weak_ptr<IParamObserver* const> m_handle;
};
