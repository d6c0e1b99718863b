// CKamsel: taking the DGS curves over into the DAC tables when the probe, the reflector or an
// attenuation changes.
#include "model/CKamsel.h"

#include "model/IAScanPainter.h"
#include "model/IDgsData.h"

#include <algorithm>

void CKamsel::ApplyDGSProbe()
{
    TakeDgsCurves(true);
}

void CKamsel::ApplyDGSDiameter()
{
    TakeDgsCurves(false);
}

void CKamsel::TakeDgsCurves(bool probeChanged)
{
    if (!m_dgs || !m_dgs->IsLoaded())
        return;
    if (probeChanged)
        m_dgs->OnSelectionChanged();
    else
        m_dgs->OnDiameterChanged();
    const int count = std::clamp<int>(m_dgs->GetPointCount(), 0, IDgsData::kMaxPoints);
    Param(ParamId::DACPoints)->SetValue(static_cast<float>(count));
    Param(ParamId::Range)->SetValue(m_dgs->GetProbeRange());
    Param(ParamId::Angle)->SetValue(m_dgs->GetProbeAngle());
    Param(ParamId::USVelocity)->SetValue(m_dgs->GetProbeVelocity());
    Param(ParamId::DisplayDelay)->SetValue(m_dgs->GetProbeDelay());
    Param(ParamId::ProbeDelay)->SetValue(m_dgs->GetProbeDelay());
    SendRangeAndDelay();
    // The range and velocity limits may have moved the count.
    Param(ParamId::DACPoints)->SetValue(static_cast<float>(count));
    for (size_t k = 0; k < 3; ++k) {
        const DacPoint* points = m_dgs->GetPoints(static_cast<int>(k));
        if (points)
            std::copy(points, points + count, m_dacTables[k].begin());
        BuildTcgTable(count, m_dacTables[k].data(), m_referenceCurves[k].data());
    }
    if (m_painter)
        for (int k = 0; k < 3; ++k)
            m_painter->SetCurve(k, m_referenceCurves[static_cast<size_t>(k)].data(), 1);
}
