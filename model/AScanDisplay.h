#pragma once
// Facts of the A-scan display that the model, the screens, the remote side and the plug-in share.

namespace ascan
{

// The Display parameter's item of the RF display (0 full-wave, 1 and 2 the half-waves, 3 RF); the
// painter's display modes are numbered the same.
inline constexpr int kDisplayRf = 3;

// The heights a reference curve holds across the display window.
inline constexpr int kCurvePoints = 400;

} // namespace ascan
