#pragma once
// The four pictures of the choice control: a square box of the control's height at its left end,
// a filled mark when selected, and the caption to its right, on black.
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

namespace controls
{

namespace simple_radio
{
inline constexpr QRgb kBackground = 0xFF000000;
inline constexpr QRgb kEnabled = 0xFFFFFFFF;
inline constexpr QRgb kDisabled = 0xFF808080;
inline constexpr int kPenWidth = 3;
} // namespace simple_radio

// The picture for (enabled, selected) at `size`; null for an empty size.
QImage RenderSimpleRadio(QSize size, const QString& text, bool enabled, bool selected, const QFont& font);

} // namespace controls
