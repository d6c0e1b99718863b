#pragma once
// What window tests give the windows of the model: model services, with the owner-drawn controls
// reading their classic-panel state from them as the program has its controls do, and the current
// model.
#include "model/IModelSource.h"
#include "model/ModelServices.h"
#include "shell/ProgramContext.h"
#include "shell/ui/ControlEnvironment.h"

class WindowModelServices : public ModelServices
{
  public:
    // For a window built without a program context: ProvideEnvironment(window, &services.controls).
    controls::ControlEnvironment controls{nullptr, [this] { return ClassicLayout(); }, nullptr};
    // Points the program's controls at these services' classic-panel state, as the program does.
    void Serve(torvo::ProgramContext& program) const
    {
        program.controls.classicLayout = controls.classicLayout;
    }
};

// The model that windows are given as the current one, as the test sets it.
class CurrentModelSlot final : public IModelSource
{
  public:
    IModelParts* model = nullptr;
    IModelParts* CurrentModel() const override { return model; }
};
