#pragma once
// Where windows find the set-up model they show: the one current model the page manager built,
// nullptr while none exists. A window that keeps the model it was opened over asks here whether it
// is still the current one before it touches it again.
class IModelParts;

class IModelSource
{
  public:
    virtual ~IModelSource() = default;
    virtual IModelParts* CurrentModel() const = 0;
};
