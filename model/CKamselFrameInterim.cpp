// Interim frame processing and curve building, so that stored traces can be shown before the
// numeric core is in this tree. Weak: the full versions replace these when they are linked in,
// and this file goes then.
#include "model/CKamsel.h"

#include "link/AcquisitionFrame.h"
#include "model/IAScanPainter.h"

#include <algorithm>
#include <cstring>

[[gnu::weak]] void CKamsel::ProcessFrame(AcquisitionFrame& frame, int)
{
    if (aScanMode_ == 1)
        return;
    const int n = std::clamp(GetSampleCount(), 0, kFrameSamples);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<int16_t>(frame.Samples[i]);
        auto& d = displaySamples_[static_cast<size_t>(i)];
        d = aScanMode_ == 2 ? std::max(d, s) : (aScanMode_ == 3 ? d : s);
    }
    displaySampleCount_ = static_cast<int16_t>(n);
    std::memcpy(lastFrame_.data(), &frame, sizeof frame);
    if (painter_)
        painter_->SetAScan(displaySamples_.data(), n);
    if (model_ == 1) {
        lastEchoCount1_ = frame.EchoCount1;
        lastEchoCount2_ = frame.EchoCount2;
        const bool autoDelay = Rounded(35) != 0;
        if (frame.ThicknessCount != 0 && (!autoDelay || 1.4 * frame.EchoCount1 >= frame.EchoCount2)) {
            thicknessReadingValid_ = 1;
            lastThicknessCount_ = frame.ThicknessCount;
        } else {
            thicknessReadingValid_ = 0;
        }
    } else if (model_ == 2) {
        lastMaterialCount_ = frame.MaterialCount;
        lastDelayedEchoCount_ = frame.DelayedEchoCount;
        const int32_t c = Rounded(37) == 1 ? frame.DelayedEchoCount : frame.MaterialCount;
        echoPresent_ = c != 0 ? 1 : 0;
        if (c != 0)
            lastThicknessCount_ = c;
    }
}

[[gnu::weak]] void CKamsel::BuildTcgTable(int count, const DacPoint*, int16_t*, int)
{
    if (count < 2 && painter_)
        painter_->ShowCurves(0);
}

[[gnu::weak]] void CKamsel::BuildDacFromDbPerMm() {}
