#pragma once
// Model services for window tests, with the owner-drawn controls reading their classic-panel state
// from them as the program has its controls do.
#include "model/ModelServices.h"
#include "shell/controls/ControlEnvironment.h"

class WindowModelServices : public ModelServices
{
  public:
    WindowModelServices()
    {
        controls::SetClassicLayoutSource([this] { return ClassicLayout(); });
    }
    ~WindowModelServices() { controls::SetClassicLayoutSource({}); }
};
