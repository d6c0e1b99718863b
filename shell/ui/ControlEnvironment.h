#pragma once
// What the owner-drawn controls read from the rest of the program when they render: the font
// faces of the current language and the classic-panel flag. Both are read at rendering time only,
// so a change shows after the control's next rendering.
#include <QFont>
#include <QFontMetricsF>
#include <functional>
#include <string>

namespace controls
{

// GDI+-style font style bits as the controls store them.
inline constexpr int kFontBold = 1;
inline constexpr int kFontItalic = 2;
inline constexpr int kFontUnderline = 4;
inline constexpr int kFontStrikeout = 8;

// Face used when the language gives none for a slot.
inline constexpr char16_t kDefaultFace[] = u"Liberation Sans";

// Face name of font slot 0, 1 or 2 of the current language in the language database;
// "Liberation Sans" when the language gives none (or nothing is loaded).
std::u16string FaceName(int slot);
// Whether the classic operating panel is the active view, as the installed source says (the program
// installs its model services' classic-panel state); false without a source.
bool ClassicLayout();

// Replaces the sources the two functions above read; an empty function restores the default.
void SetFaceNameSource(std::function<std::u16string(int)> source);
void SetClassicLayoutSource(std::function<bool()> source);

// A font of the slot's face at `points`, sized for the fixed 96 dpi of our pictures
// (px = pt * 96 / 72), with the style bits above.
QFont ControlFont(int slot, float points, int style);
// The same from an explicit face name (empty: the default face).
QFont MakeFont(const QString& face, float points, int style);
// Metrics of `font` as it renders on our 96-dpi images.
QFontMetricsF Metrics(const QFont& font);

} // namespace controls
