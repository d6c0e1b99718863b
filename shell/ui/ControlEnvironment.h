#pragma once
// How the owner-drawn controls reach their environment (the language's faces, the classic-panel
// flag) and make their fonts. The window that owns the controls provides the environment
// (ProvideEnvironment); a control finds it through its parents. Both are read at rendering time
// only, so a change shows after the control's next rendering.
#include "shell/ControlEnvironment.h"

#include <QFont>
#include <QFontMetricsF>

class QWidget;

namespace controls
{

// GDI+-style font style bits as the controls store them.
inline constexpr int kFontBold = 1;
inline constexpr int kFontItalic = 2;
inline constexpr int kFontUnderline = 4;
inline constexpr int kFontStrikeout = 8;

// Gives the controls inside `window` (and the window itself) `environment`; null takes it back.
// The environment must outlive the window or be taken back first.
void ProvideEnvironment(QWidget& window, const ControlEnvironment* environment);
// The environment of the nearest of `widget` and its parents that has one; without one, the
// default: no language, not the classic panel.
const ControlEnvironment& EnvironmentOf(const QWidget* widget);

// A font of the slot's face in `environment`, at `points`, sized for the fixed 96 dpi of our
// pictures (px = pt * 96 / 72), with the style bits above.
QFont ControlFont(const ControlEnvironment& environment, int slot, float points, int style);
// The same in the environment of `control`.
QFont ControlFont(const QWidget* control, int slot, float points, int style);
// The same from an explicit face name (empty: the default face).
QFont MakeFont(const QString& face, float points, int style);
// Metrics of `font` as it renders on our 96-dpi images.
QFontMetricsF Metrics(const QFont& font);

} // namespace controls
