/*
 * Stores a window's environment as an untyped pointer in a dynamic property and finds it by
 * walking up the parent chain. Builds fonts from the environment's face names. Metrics measures
 * against a private 1 x 1 image at 96 dpi, so text sizes do not depend on the screen the control
 * appears on.
 */
#include "shell/ui/ControlEnvironment.h"

#include "shell/ui/ControlPainting.h"

#include <QImage>
#include <QVariant>
#include <QWidget>

namespace controls
{

namespace
{

// The window's dynamic property that holds its environment.
constexpr char kEnvironmentProperty[] = "controls.environment";

const QImage& ReferenceDevice()
{
    // Created once, on first use; only its resolution matters for measuring.
    static const QImage device = NewImage(QSize(1, 1));
    return device;
}

} // namespace

void ProvideEnvironment(QWidget& window, const ControlEnvironment* environment)
{
    // The property holds a plain pointer, not a copy. The const is cast away only because QVariant
    // stores void*; EnvironmentOf restores it.
    window.setProperty(kEnvironmentProperty,
                       environment
                           ? QVariant::fromValue(const_cast<void*>(static_cast<const void*>(environment)))
                           : QVariant());
}

const ControlEnvironment& EnvironmentOf(const QWidget* widget)
{
    static const ControlEnvironment none;
    // The widget itself is checked first, so the nearest provider wins. A null widget yields the
    // default.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant held = w->property(kEnvironmentProperty);
        if (held.isValid())
            return *static_cast<const ControlEnvironment*>(held.value<void*>());
    }
    return none;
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

QFont ControlFont(const ControlEnvironment& environment, int slot, float points, int style)
{
    return MakeFont(QString::fromStdU16String(environment.FaceName(slot)), points, style);
}

QFont ControlFont(const QWidget* control, int slot, float points, int style)
{
    return ControlFont(EnvironmentOf(control), slot, points, style);
}

QFontMetricsF Metrics(const QFont& font)
{
    return QFontMetricsF(font, &ReferenceDevice());
}

} // namespace controls
