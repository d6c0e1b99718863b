#pragma once
// The faces of the small button in its flat look and its gradient (classic panel) look.
#include "shell/ui/ControlPainting.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

namespace controls
{

struct SmallButtonLook {
    // the classic panel is active: gradient faces instead of flat ones
    bool gradient = false;
    // face of the pressed flat look: 0 grey, 1 yellow, 2 light with a red frame
    int pressedStyle = 0;
    // drawn above the caption, or alone; null for none
    QImage icon;
    // the size used to place the icon (the icon itself is drawn at 32 x 32, or 64 x 64 when large)
    int iconWidth = 0;
    int iconHeight = 0;
    bool largeIcon = false;
};

namespace small_button
{
inline constexpr QRgb kFrame = 0xFF37395C;
inline constexpr QRgb kFlatFace = 0xFFEFEFFF;
inline constexpr QRgb kPressedGrey = 0xFF7C838B;
inline constexpr QRgb kYellow = 0xFFFFFF00;
inline constexpr QRgb kRed = 0xFFFF0000;
inline constexpr QRgb kRingNormal = 0xFFD2DDEB;
inline constexpr QRgb kRingPressed = 0xFF202349;
inline constexpr QRgb kGradLeft = 0xFFEFFEFF;
inline constexpr QRgb kGradMiddle = 0xFF93A1B4;
inline constexpr QRgb kGradRight = 0xFFB0B9C5;
inline constexpr QRgb kGradPressedEnds = 0xFF7C838B;
inline constexpr QRgb kGradPressedMiddle = 0xFF4F545A;
inline constexpr QRgb kNavy = 0xFF000080;
inline constexpr QRgb kGrey = 0xFF808080;
inline constexpr int kSystemIconSize = 32;
inline constexpr int kLargeIconSize = 64;
} // namespace small_button

// The face of a small button of `size` in `state`; null for an empty size.
QImage RenderSmallButton(const SmallButtonLook& look, QSize size, const QString& text, ButtonState state,
                         const QFont& font);

} // namespace controls
