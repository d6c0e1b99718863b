#pragma once
// The picture of the self-closing notice: a line of navy text (or a few, one under the other) in a
// light-blue box with an inset navy frame, 50 pixels wider and 30 higher than the text.
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

namespace controls
{

namespace comment
{
inline constexpr QRgb kFace = 0xFFE4F0FF;
inline constexpr QRgb kNavy = 0xFF000080;
inline constexpr float kPoints = 11.0f;
} // namespace comment

// Size of the notice for `text`: (text width + 50) x (font height + 30); for text of several
// lines ("\n"), the widest line and the font height once for each line.
QSize CommentSize(const QString& text, const QFont& font);
// The rendered notice.
QImage RenderComment(const QString& text, const QFont& font);

} // namespace controls
