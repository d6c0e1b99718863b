#include "screens/ui/PainterFonts.h"

#include "shell/CLDBReader.h"

#include <cmath>

namespace torvo
{

namespace
{

std::function<QString()>& Source()
{
    static std::function<QString()> source;
    return source;
}

} // namespace

QString PainterFaceName()
{
    // The second face of the current language serves the painter and the readout panel.
    const QString face = Source() ? Source()() : QString::fromStdU16String(LanguageDb().FaceName(1));
    return face.isEmpty() ? QStringLiteral("Liberation Sans") : face;
}

void SetPainterFaceNameSource(std::function<QString()> source)
{
    Source() = std::move(source);
}

QFont PainterFont(double points, bool bold)
{
    QFont font(PainterFaceName());
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace torvo
