#pragma once
// The faces of the large push button, rendered once per size, caption or picture change.
#include "shell/ui/ControlPainting.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

namespace controls
{

struct LargeButtonLook {
    // the classic panel is active: the normal face gets a navy outer frame
    bool classic = false;
    // shown instead of the caption when not null; pixels of exactly `keyColour` are transparent
    QImage picture;
    // shown (embossed grey) while disabled; none: the disabled face shows face and bevel only
    QImage disabledPicture;
    QRgb keyColour = qRgb(0, 0, 255);
};

namespace large_button
{
inline constexpr QRgb kFaceNormal = 0xFFE4F0FF;
inline constexpr QRgb kFacePressed = 0xFFB4C0CF;
inline constexpr QRgb kFaceDisabled = 0xFFD6D6D6;
inline constexpr QRgb kLight = 0xFFFFFFFF;
inline constexpr QRgb kDark = 0xFF808080;
inline constexpr QRgb kNavy = 0xFF000080;
inline constexpr QRgb kCaptionPressed = 0xFF0000FF;
inline constexpr QRgb kCaptionDisabled = 0xFF808080;
} // namespace large_button

// The face of a large button of `size` in `state`; null for an empty size.
QImage RenderLargeButton(const LargeButtonLook& look, QSize size, const QString& text, ButtonState state,
                         const QFont& font);

} // namespace controls
