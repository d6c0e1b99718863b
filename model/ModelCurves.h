#pragma once
// The model's DAC and TCG curves: the three DAC point tables (0 the main one), the reference
// curves drawn from them over the display window, and the TCG factors that level the live trace.
#include "model/AScanDisplay.h"
#include "model/DacPoint.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>

class ModelBinding;
class ModelMeasurement;

class ModelCurves : private ParamReader
{
  public:
    static constexpr int kPoints = ascan::kCurvePoints;
    using DacTableArray = std::array<DacPoint, 40>;
    using Curve = std::array<int16_t, kPoints>;

    // The parameters, the painter the main curve is shown on and the gate A echo a DAC point is
    // taken from (none owned; all outlive the part).
    ModelCurves(ModelParams& params, const ModelBinding& binding, const ModelMeasurement& measurement);
    ModelCurves(const ModelCurves&) = delete;
    ModelCurves& operator=(const ModelCurves&) = delete;

    // A point from gate A's echo into the main table; 1 taken, 0 refused.
    int CaptureDacPoint();
    // The main table synthesised from DBMM (40 points), when DBMM is on.
    void BuildDacFromDbPerMm();
    // Builds `curve` (kPoints heights) from the first `count` points of `table`; for DAC table 0 also
    // the TCG factors and the painter's curve 0.
    void BuildTcgTable(int count, const DacPoint* table, int16_t* curve);
    // Curves and TCG factors back to their neutral state (full-height curves, unity factors).
    void ResetCurves();
    // The highest point of the main table (511 for a synthesised one); 0 with fewer than 2 points.
    int16_t GetMaxDacAmplitude() const;

    DacPoint* DacTable(int t) { return m_tables[static_cast<size_t>(t)].data(); }
    const DacTableArray& GetDacTable(int t) const { return m_tables[static_cast<size_t>(t)]; }
    int16_t* ReferenceCurve(int c) { return m_curves[static_cast<size_t>(c)].data(); }
    const Curve& GetReferenceCurve(int c) const { return m_curves[static_cast<size_t>(c)]; }
    const std::array<float, kPoints>& GetTcgTable() const { return m_tcg; }
    // All three tables at once, for clearing and for taking a set of computed ones.
    std::array<DacTableArray, 3>& DacTables() { return m_tables; }

  private:
    const ModelBinding& m_binding;
    const ModelMeasurement& m_measurement;
    std::array<DacTableArray, 3> m_tables{};
    std::array<Curve, 3> m_curves{};
    std::array<float, kPoints> m_tcg{};
};
