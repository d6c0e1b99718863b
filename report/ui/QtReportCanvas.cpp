/*
 * Draws report objects through a QPainter, mapping millimetres to device pixels by the report
 * transform followed by a scale from the device's logical DPI. Text is drawn in a text space whose
 * unit is one device pixel, so that fonts sized for the device land in place. Images, clips and
 * frames use page space in millimetres, and m_textSpace records which of the two is set so the
 * world transform changes only on a switch. Fonts with their measured widths, and converted
 * pictures, are cached per painter and cleared by SetPainter. Free functions convert between
 * QImage and ReportImage.
 */
#include "report/ui/QtReportCanvas.h"

#include "shell/ui/ControlEnvironment.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cstring>

namespace torvo
{
namespace
{

QString ToQString(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QFont MakeReportFont(const CFontCollection::Entry& font, const CLDBReader* language)
{
    return controls::MakeFont(QString::fromStdU16String(controls::FaceName(language, font.slot)), font.size,
                              font.style);
}

ReportImage ToReportImage(const QImage& image)
{
    ReportImage out;
    // A null image yields a 0 by 0 picture, which IsValid rejects.
    if (image.isNull())
        return out;
    // ARGB32 holds each pixel as one 32-bit 0xAARRGGBB word, the layout ReportImage uses.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    out.width = argb.width();
    out.height = argb.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    // Pixels are copied a row at a time through constScanLine rather than assuming the rows lie
    // back to back.
    for (int row = 0; row < out.height; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(argb.constScanLine(row));
        std::copy(line, line + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
    }
    return out;
}

QImage ToQImage(const ReportImage& image)
{
    if (!image.IsValid())
        return {};
    QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                static_cast<qsizetype>(image.width) * 4, QImage::Format_ARGB32);
    // The view wraps the vector's memory without owning it; the copy gives pixels that outlive
    // `image`.
    return view.copy();
}

QtReportCanvas::QtReportCanvas(QPainter* painter, const CLDBReader* language) : m_language(language)
{
    SetPainter(painter);
}

void QtReportCanvas::SetPainter(QPainter* painter)
{
    m_painter = painter;
    m_fonts.clear();
    m_pictures.clear();
    if (m_painter && m_painter->device()) {
        // Example: 300 dpi gives about 11.81 dots per millimetre. Without a device, the earlier
        // values stay.
        m_dotsPerMmX = m_painter->device()->logicalDpiX() / 25.4;
        m_dotsPerMmY = m_painter->device()->logicalDpiY() / 25.4;
    }
    m_transform = ReportTransform{};
    m_textSpace = false;
    m_textFont = nullptr;
    if (m_painter)
        m_painter->setWorldTransform(ToDevice());
}

void QtReportCanvas::UsePageSpace()
{
    if (!m_textSpace)
        return;
    m_textSpace = false;
    m_painter->setWorldTransform(ToDevice());
}

void QtReportCanvas::UseTextSpace()
{
    if (m_textSpace)
        return;
    m_textSpace = true;
    // Scaling by 1/dots first turns a pixel offset back into millimetres, which ToDevice then
    // places, so one text unit is one device pixel along the transform.
    m_painter->setWorldTransform(QTransform::fromScale(1.0 / m_dotsPerMmX, 1.0 / m_dotsPerMmY) * ToDevice());
}

QTransform QtReportCanvas::ToDevice() const
{
    const QTransform t(m_transform.m11, m_transform.m12, m_transform.m21, m_transform.m22, m_transform.dx,
                       m_transform.dy);
    // The report transform is applied first and the millimetre-to-dot scale last.
    return t * QTransform::fromScale(m_dotsPerMmX, m_dotsPerMmY);
}

QtReportCanvas::DeviceFont& QtReportCanvas::FontOf(const CFontCollection::Entry& entry)
{
    // Fonts are matched by slot, size and style with a linear search, which suits a report's few
    // fonts.
    for (DeviceFont& f : m_fonts)
        if (f.entry.slot == entry.slot && f.entry.size == entry.size && f.entry.style == entry.style)
            return f;
    const QFont font = MakeReportFont(entry, m_language);
    // Metrics are taken against the painter's device so widths match its resolution, with default
    // metrics when there is none.
    const QFontMetricsF metrics =
        m_painter && m_painter->device() ? QFontMetricsF(font, m_painter->device()) : QFontMetricsF(font);
    // The painter's text font is remembered by address, which growing the list would move.
    m_textFont = nullptr;
    return m_fonts.emplace_back(DeviceFont{entry, font, metrics, {}});
}

const QImage& QtReportCanvas::PictureOf(const ReportImage& image, bool turnClockwise)
{
    // Pictures are compared by their pixels: each print object keeps a copy of its own.
    const auto bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    DevicePicture* picture = nullptr;
    for (DevicePicture& p : m_pictures) {
        if (p.image.width() == image.width && p.image.height() == image.height &&
            std::memcmp(p.image.constBits(), image.pixels.data(), bytes) == 0) {
            picture = &p;
            break;
        }
    }
    if (!picture)
        picture = &m_pictures.emplace_back(DevicePicture{ToQImage(image), std::nullopt});
    if (!turnClockwise)
        return picture->image;
    // The turned copy is made once and kept with the picture.
    if (!picture->turned)
        picture->turned = picture->image.transformed(QTransform().rotate(90));
    return *picture->turned;
}

ReportTextSize QtReportCanvas::MeasureText(std::u16string_view text, const CFontCollection::Entry& font)
{
    DeviceFont& f = FontOf(font);
    const QFontMetricsF& fm = f.metrics;
    auto known = f.widths.find(text);
    if (known == f.widths.end())
        known = f.widths.emplace(std::u16string(text), fm.horizontalAdvance(ToQString(text))).first;
    ReportTextSize size;
    size.width = float(known->second / m_dotsPerMmX);
    size.height = float(fm.height() / m_dotsPerMmY);
    size.ascent = float(fm.ascent() / m_dotsPerMmY);
    return size;
}

void QtReportCanvas::DrawText(std::u16string_view text, const CFontCollection::Entry& font, float x, float y)
{
    if (!m_painter)
        return;
    // The font is sized for the device, so the text is drawn in device pixels placed by the page's
    // transform at (x, y).
    const DeviceFont& f = FontOf(font);
    UseTextSpace();
    // Font and pen are set only when the last text used another font; DrawFrame and a new font
    // clear this.
    if (m_textFont != &f) {
        m_painter->setFont(f.font);
        m_painter->setPen(QColor(0, 0, 0));
        m_textFont = &f;
    }
    // y is the top of the text box, while drawText takes a baseline, hence the added ascent.
    m_painter->drawText(QPointF(x * m_dotsPerMmX, y * m_dotsPerMmY + f.metrics.ascent()), ToQString(text));
}

void QtReportCanvas::DrawImage(const ReportImage& image, float x, float y, float width, float height,
                               bool turnClockwise)
{
    if (!m_painter || !image.IsValid())
        return;
    UsePageSpace();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(QRectF(x, y, width, height), PictureOf(image, turnClockwise));
}

void QtReportCanvas::SetTransform(const ReportTransform& transform)
{
    m_transform = transform;
    // Setting the world transform below puts the painter in page space.
    m_textSpace = false;
    if (m_painter)
        m_painter->setWorldTransform(ToDevice());
}

void QtReportCanvas::SetClip(float x, float y, float width, float height)
{
    if (!m_painter)
        return;
    UsePageSpace();
    // The clip is in millimetres under the transform current now.
    m_painter->setClipRect(QRectF(x, y, width, height));
}

void QtReportCanvas::ResetClip()
{
    if (m_painter)
        m_painter->setClipping(false);
}

void QtReportCanvas::DrawFrame(float x, float y, float width, float height)
{
    if (!m_painter)
        return;
    // Half a point, the width of a word processor's single table border.
    constexpr double kLineMm = 0.5 * 25.4 / 72.0;
    UsePageSpace();
    m_painter->setPen(QPen(Qt::black, kLineMm));
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(QRectF(x, y, width, height));
    m_textFont = nullptr; // the pen is the frame's now
}

} // namespace torvo
