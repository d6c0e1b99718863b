#pragma once
// Where the set-up models send parameter changes for the remote peer. The remote-control server is
// one; it knows whether a peer is connected and which parameters have a remote code.

namespace torvo
{

class IRemoteParameterSink
{
  public:
    virtual ~IRemoteParameterSink() = default;
    virtual void ParameterChanged(int parameterNumber, float value) = 0;
};

// The program's models report to this relay, made once with the program; the remote-control
// server points it at itself while it runs. Without a target a change goes nowhere.
class RemoteParameterRelay final : public IRemoteParameterSink
{
  public:
    // `target` is not owned; set nullptr before it goes away.
    void SetTarget(IRemoteParameterSink* target) { m_target = target; }
    void ParameterChanged(int parameterNumber, float value) override
    {
        if (m_target)
            m_target->ParameterChanged(parameterNumber, value);
    }

  private:
    IRemoteParameterSink* m_target = nullptr;
};

} // namespace torvo
