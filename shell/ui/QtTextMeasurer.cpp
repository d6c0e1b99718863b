/*
 * Implements the Qt text measurer. Each call looks up the face name for the font's family number
 * in the language reader, builds a whole-pixel font from it, and passes the converted text to the
 * shared measuring functions.
 */
#include "shell/ui/QtTextMeasurer.h"

#include "shell/CLDBReader.h"
#include "shell/ui/TextMeasure.h"

namespace torvo
{
namespace
{

QString ToQString(std::u16string_view s)
{
    // The length is passed explicitly, so the view need not end in a null and embedded nulls are
    // kept.
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QtTextMeasurer::QtTextMeasurer(const CLDBReader& languages) : m_languages(languages) {}

TextBounds QtTextMeasurer::MeasureTypographic(std::u16string_view text, const TextFont& font) const
{
    const QFont f = MakePixelFont(ToQString(m_languages.FaceName(font.family)), font.points, font.bold);
    return MeasureTextTypographic(ToQString(text), f);
}

TextRegion QtTextMeasurer::MeasureRegion(std::u16string_view text, const TextFont& font) const
{
    const QFont f = MakePixelFont(ToQString(m_languages.FaceName(font.family)), font.points, font.bold);
    TextRegion r;
    // All three outputs are passed, so every field of the region is set.
    MeasureTextRegion(ToQString(text), f, &r.right, &r.bottom, &r.baseline);
    return r;
}

} // namespace torvo
