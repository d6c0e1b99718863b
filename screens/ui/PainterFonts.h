#pragma once
// Fonts of the A-scan painter and the readout panel: the language's second face, sized in pixels
// at a fixed 96 dpi so that layouts do not depend on the screen.
#include <QFont>
#include <QString>

#include <functional>

namespace torvo
{

// The face the painter and the panel use: the current language's second face, "Liberation Sans"
// when it names none. Tests may put another source in place (empty function: the default).
QString PainterFaceName();
void SetPainterFaceNameSource(std::function<QString()> source);

// A font of the painter's face, `points` at 96 dpi.
QFont PainterFont(double points, bool bold);

} // namespace torvo
