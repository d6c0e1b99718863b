#include "screens/ui/PainterFonts.h"

#include <cmath>

namespace torvo {

namespace {

std::function<QString()>& Source()
{
    static std::function<QString()> source;
    return source;
}

} // namespace

QString PainterFaceName()
{
    if (Source()) {
        const QString face = Source()();
        if (!face.isEmpty())
            return face;
    }
    return QStringLiteral("Liberation Sans");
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
