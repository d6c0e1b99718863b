#pragma once
// A control that shows one parameter; the model binds parameters to the controls of a screen.
class CKamselParam;
class IParamObserver;

class IParamControl
{
  public:
    virtual ~IParamControl() = default;
    // Binds the control to p (nullptr: no parameter, buttons disabled). Does not detach the
    // previous parameter; the model does that when it rebinds.
    virtual void AttachParam(CKamselParam* p) = 0;
    // The control as the receiver of its parameter's notices.
    virtual IParamObserver* ParamWindow() = 0;
};
