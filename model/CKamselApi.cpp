// CKamsel: the automatic reflector evaluation on a held trace (gate A set across the echo at half
// its height; the gate width then measures the reflector against a reference).
#include "model/CKamsel.h"

#include "model/CKamselShared.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cmath>

using kamsel::Round;

namespace
{

// Echo heights accepted for the evaluation: 70 % to 90 % of the screen (display scale 150).
constexpr int kLowestEcho = 104;
constexpr int kHighestEcho = 136;

} // namespace

int CKamsel::SetApiGate()
{
    if (m_aScanMode != 2 && m_aScanMode != 3)
        return 0;
    const int n = GetSampleCount();
    const float velocity = Param(ParamId::USVelocity)->GetValue();
    const float range = Param(ParamId::Range)->GetValue();
    if (!(velocity > 0) || !(range > 0))
        return 0;
    const double c = velocity / 2000.0 *
                     (Param(ParamId::DisplayDelay)->GetValue() - Param(ParamId::ProbeDelay)->GetValue());
    const double start = Param(ParamId::aStart)->GetValue();
    int j = Round((start - c) * (n - 1) / range);
    int k = Round((start + Param(ParamId::aWidth)->GetValue() - c) * (n - 1) / range);
    if (j >= n || k < 0)
        return 0;
    j = std::max(j, 0);
    k = std::min(k, n - 1);
    if (k < j)
        return 0;

    const auto sample = [this](int i) { return static_cast<int>(m_displaySamples[static_cast<size_t>(i)]); };
    int peak = j;
    for (int i = j + 1; i <= k; ++i)
        if (sample(i) > sample(peak))
            peak = i;
    const int m = sample(peak);
    if (!(m > kLowestEcho && m < kHighestEcho))
        return 0;

    const double half = m / 2.0;
    const int level = Round(half);
    int left = peak - 1;
    while (left >= 0 && sample(left) >= level)
        --left;
    int right = peak + 1;
    while (right < n && sample(right) >= level)
        ++right;
    if (left < 0 || right >= n)
        return 0;
    // The crossings of half height, interpolated between the samples on either side.
    const double from = (left + (half - sample(left)) / (sample(left + 1) - sample(left))) / (n - 1);
    const double to = (right - (half - sample(right)) / (sample(right - 1) - sample(right))) / (n - 1);
    SetGateFromScreen(0, static_cast<float>(from), static_cast<float>(to - from),
                      static_cast<float>(Round(m * 50.0 / 150)));
    return 1;
}

int CKamsel::DefineApiReference()
{
    if (!SetApiGate())
        return 0;
    const float width = Param(ParamId::aWidth)->GetValue();
    if (!(width > 0))
        return 0;
    CKamselParam* k = Param(ParamId::APIK);
    const bool enabled = (k->GetFlags() & CKamselParam::kEnabled) != 0;
    k->SetEnabled(1);
    k->SetValue(Param(ParamId::APIDR)->GetValue() / width);
    k->SetEnabled(enabled ? 1 : 0);
    return 1;
}

float CKamsel::EvaluateApiDefect()
{
    if (!SetApiGate())
        return -1;
    return Param(ParamId::aWidth)->GetValue() * Param(ParamId::APIK)->GetValue();
}
