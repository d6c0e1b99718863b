// CKamsel: a gate placed from the display (a gate drag, or the automatic reflector evaluation).
#include "model/CKamsel.h"

#include "shell/AppFunctions.h"

#include <algorithm>

// Only gates 0 and 1 are handled. Any other index, or a non-positive velocity, changes nothing.
void CKamsel::SetGateFromScreen(int gate, float start, float width, float level)
{
    if (gate != 0 && gate != 1)
        return;
    const float velocity = Param(7)->GetValue();
    const float range = Param(8)->GetValue();
    if (!(velocity > 0))
        return;
    const float vp = velocity / 2000;
    // The screen fraction start is converted into a gate start value from params 9 and 12 and the
    // velocity, and clamped at 0.
    const float from = std::max(vp * (Param(9)->GetValue() + range * start / vp - Param(12)->GetValue()), 0.0f);
    const int first = gate == 0 ? 13 : 17; // start, switch, width, threshold
    Param(first)->SetValue(from);
    // A width at or below -0.1 keeps the gate's current width.
    if (width > -0.1f)
        Param(first + 2)->SetValue(range * width);
    Param(first + 3)->SetValue(level);
    SyncGates(gate == 0 ? 1u : 2u);
    SendGate(gate, 7);
    // Start, width and threshold are all reported remotely, the width even when it was kept.
    for (int n : {first, first + 2, first + 3})
        torvo::NotifyRemoteParameter(n, Param(n)->GetValue());
    if (Rounded(11) == 3)
        SendDisplayMode();
    if (aScanMode_ == 1)
        SetAScanMode(0);
}
