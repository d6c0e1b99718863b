#pragma once
// The model's binding to the current screen: its A-scan painter, the classic panel's five slot
// controls with the page of parameters they show, and the four dedicated DGS controls. The windows
// belong to the screen; it detaches them here before they go.
#include "model/ParamId.h"

#include <array>
#include <cstdint>
#include <optional>

class IAScanPainter;
class IModelHost;
class IParamControl;
class ModelCurves;
class ModelGates;
class ModelMeasurement;
class ModelParams;

class ModelBinding
{
  public:
    static constexpr int kPageCount = 8;
    static constexpr int kSlotCount = 5;
    static constexpr int kDedicatedCount = 4;

    // The parameters it binds, the parts whose state a new painter is given, and the model's
    // A-scan mode (none owned; all outlive the binding).
    ModelBinding(ModelParams& params, ModelCurves& curves, ModelGates& gates,
                 const ModelMeasurement& measurement, const IModelHost& model);
    ModelBinding(const ModelBinding&) = delete;
    ModelBinding& operator=(const ModelBinding&) = delete;

    // No painter, no page and no slot controls: the state of a model defined afresh. The dedicated
    // controls stay registered.
    void Reset();

    void ShowPage(int n);
    void SetSlotControl(IParamControl* control, int i);
    void SetDedicatedControl(IParamControl* control, int type);
    void SetPainter(IAScanPainter* painter);
    int GetCurrentPage() const { return m_currentPage; }
    // The parameter a page shows in a slot; none for an empty slot.
    std::optional<ParamId> PageEntry(int page, int slot) const;

    // What the other parts draw on and rebind (not owned; none when the screen has none).
    IAScanPainter* Painter() const { return m_painter; }
    IParamControl* SlotControl(int i) const { return m_slotControls[static_cast<size_t>(i)]; }
    IParamControl* DedicatedControl(int type) const { return m_dedicatedControls[static_cast<size_t>(type)]; }

  private:
    // Detaches the parameters of the bound page from their windows.
    void DetachCurrentPage();

    ModelParams& m_params;
    ModelCurves& m_curves;
    ModelGates& m_gates;
    const ModelMeasurement& m_measurement;
    const IModelHost& m_model;
    IAScanPainter* m_painter = nullptr;
    std::array<IParamControl*, kSlotCount> m_slotControls{};
    std::array<IParamControl*, kDedicatedCount> m_dedicatedControls{};
    int32_t m_currentPage = -1;
};
