#include "shell/ui/ControlEnvironment.h"

#include "shell/CLDBReader.h"
#include "shell/ui/ControlPainting.h"

#include <QImage>

namespace controls
{

namespace
{

std::function<std::u16string(int)>& FaceSource()
{
    static std::function<std::u16string(int)> source;
    return source;
}

std::function<bool()>& ClassicSource()
{
    static std::function<bool()> source;
    return source;
}

const QImage& ReferenceDevice()
{
    static const QImage device = NewImage(QSize(1, 1));
    return device;
}

} // namespace

std::u16string FaceName(int slot)
{
    std::u16string face;
    if (FaceSource())
        face = FaceSource()(slot);
    else
        face = torvo::LanguageDb().FaceName(slot);
    if (face.empty())
        face = kDefaultFace;
    return face;
}

bool ClassicLayout()
{
    return ClassicSource() && ClassicSource()();
}

void SetFaceNameSource(std::function<std::u16string(int)> source)
{
    FaceSource() = std::move(source);
}

void SetClassicLayoutSource(std::function<bool()> source)
{
    ClassicSource() = std::move(source);
}

QFont MakeFont(const QString& face, float points, int style)
{
    QFont font(face.isEmpty() ? QString::fromStdU16String(kDefaultFace) : face);
    // Point sizes convert through the device's dpi; our images are 96 dpi, so this is
    // pt * 96 / 72 pixels on every picture we draw.
    font.setPointSizeF(points > 0 ? points : 1.0);
    font.setBold(style & kFontBold);
    font.setItalic(style & kFontItalic);
    font.setUnderline(style & kFontUnderline);
    font.setStrikeOut(style & kFontStrikeout);
    return font;
}

QFont ControlFont(int slot, float points, int style)
{
    return MakeFont(QString::fromStdU16String(FaceName(slot)), points, style);
}

QFontMetricsF Metrics(const QFont& font)
{
    return QFontMetricsF(font, &ReferenceDevice());
}

} // namespace controls
