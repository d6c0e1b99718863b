#pragma once
// Facts of the A-scan display that the model, the screens, the remote side and the plug-in share.

namespace ascan
{

// The heights a reference curve holds across the display window.
inline constexpr int kCurvePoints = 400;

} // namespace ascan
