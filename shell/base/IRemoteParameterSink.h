#pragma once
// Where NotifyRemoteParameter() sends parameter changes. The remote-control server installs one; it
// knows whether a peer is connected and which parameters have a remote code.

namespace torvo
{

class IRemoteParameterSink
{
  public:
    virtual ~IRemoteParameterSink() = default;
    virtual void ParameterChanged(int parameterNumber, float value) = 0;
};

} // namespace torvo
