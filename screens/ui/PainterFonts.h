#pragma once
// Fonts of the A-scan painter and the readout panel: the language's second face, sized in pixels
// at a fixed 96 dpi so that layouts do not depend on the screen.
#include <QFont>

class QWidget;

namespace torvo
{

// A font of the face the painter and the panel use, `points` at 96 dpi: the second face of the
// language in the environment of `widget` (see shell/ui/ControlEnvironment.h), "Liberation Sans"
// when it names none.
QFont PainterFont(const QWidget* widget, double points, bool bold);

} // namespace torvo
