#pragma once
// The model's parameter store: the 53 numbered instrument parameters, found by name, with their
// values, limits and states, and the notices to the screen that shows the model. Keeping the
// parameters consistent with one another is the model's change propagation, not the store's.
#include "model/CKamselParam.h"
#include "model/DacMode.h"
#include "model/DisplayMode.h"
#include "model/ObserverRef.h"
#include "model/ParamCatalogue.h"
#include "model/ParamId.h"

class IParamObserver;
class IParamStepper;
class ModelServices;

class ModelParams
{
  public:
    // `stepper` (not owned) runs the change propagation a control's steps go through.
    explicit ModelParams(IParamStepper& stepper);
    ModelParams(const ModelParams&) = delete;
    ModelParams& operator=(const ModelParams&) = delete;

    // Every parameter defined afresh for the given circumstances, texts and instrument.
    void DefineAll(const ParamCatalogue::Conditions& c, const ModelServices& services);

    CKamselParam* Param(ParamId id) { return &m_params[static_cast<size_t>(Number(id))]; }
    const CKamselParam* Param(ParamId id) const { return &m_params[static_cast<size_t>(Number(id))]; }
    // A parameter's value rounded half away from zero: the whole number its settings stand for.
    int Rounded(ParamId id) const;
    // The list parameters the model branches on, read as the modes their items stand for.
    DisplayMode GetDisplayMode() const;
    DacMode GetDacMode() const;

    // Notices to the screen that shows the model (not owned; it may go at any time).
    void SetNotifyWindow(IParamObserver* window);
    IParamObserver* GetNotifyWindow() const { return m_notifyWindow.Get(); }
    void NotifyParamChanged(ParamId id) const;
    void NotifyAScanModeChanged() const;

  private:
    ParamArray m_params;
    ObserverRef m_notifyWindow;
};

// The parameter look-ups of the model's parts, declared once: a part that reads parameters derives
// from this with its model's store.
class ParamReader
{
  protected:
    explicit ParamReader(ModelParams& params) : m_params(params) {}

    CKamselParam* Param(ParamId id) const { return m_params.Param(id); }
    int Rounded(ParamId id) const { return m_params.Rounded(id); }
    DisplayMode GetDisplayMode() const { return m_params.GetDisplayMode(); }
    DacMode GetDacMode() const { return m_params.GetDacMode(); }

    ModelParams& m_params;
};
