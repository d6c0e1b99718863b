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
    if (!dgs_ || !dgs_->IsLoaded())
        return;
    if (probeChanged)
        dgs_->OnSelectionChanged();
    else
        dgs_->OnDiameterChanged();
    const int count = std::clamp<int>(dgs_->GetPointCount(), 0, IDgsData::kMaxPoints);
    Param(ParamId::DACPoints)->SetValue(static_cast<float>(count));
    Param(ParamId::Range)->SetValue(dgs_->GetProbeRange());
    Param(ParamId::Angle)->SetValue(dgs_->GetProbeAngle());
    Param(ParamId::USVelocity)->SetValue(dgs_->GetProbeVelocity());
    Param(ParamId::DisplayDelay)->SetValue(dgs_->GetProbeDelay());
    Param(ParamId::ProbeDelay)->SetValue(dgs_->GetProbeDelay());
    SendRangeAndDelay();
    // The range and velocity limits may have moved the count.
    Param(ParamId::DACPoints)->SetValue(static_cast<float>(count));
    for (size_t k = 0; k < 3; ++k) {
        const DacPoint* points = dgs_->GetPoints(static_cast<int>(k));
        if (points)
            std::copy(points, points + count, dacTables_[k].begin());
        BuildTcgTable(count, dacTables_[k].data(), referenceCurves_[k].data());
    }
    if (painter_)
        for (int k = 0; k < 3; ++k)
            painter_->SetCurve(k, referenceCurves_[static_cast<size_t>(k)].data(), 1);
}
