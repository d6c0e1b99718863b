#include "screens/ui/PainterFonts.h"

#include "shell/ui/ControlEnvironment.h"

#include <cmath>

namespace torvo
{

QFont PainterFont(const QWidget* widget, double points, bool bold)
{
    // The second face of the current language serves the painter and the readout panel.
    QFont font(QString::fromStdU16String(controls::EnvironmentOf(widget).FaceName(1)));
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace torvo
