#include "report/ui/QtReportCanvas.h"

#include "shell/controls/ControlEnvironment.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace torvo
{
namespace
{

QString ToQString(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

QFont MakeReportFont(const CFontCollection::Entry& font)
{
    return controls::MakeFont(QString::fromStdU16String(controls::FaceName(font.slot)), font.size,
                              font.style);
}

ReportImage ToReportImage(const QImage& image)
{
    ReportImage out;
    if (image.isNull())
        return out;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    out.width = argb.width();
    out.height = argb.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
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
    return view.copy();
}

QtReportCanvas::QtReportCanvas(QPainter* painter)
{
    SetPainter(painter);
}

void QtReportCanvas::SetPainter(QPainter* painter)
{
    painter_ = painter;
    if (painter_ && painter_->device()) {
        dotsPerMmX_ = painter_->device()->logicalDpiX() / 25.4;
        dotsPerMmY_ = painter_->device()->logicalDpiY() / 25.4;
    }
    transform_ = ReportTransform{};
    if (painter_)
        painter_->setWorldTransform(ToDevice());
}

QTransform QtReportCanvas::ToDevice() const
{
    const QTransform t(transform_.m11, transform_.m12, transform_.m21, transform_.m22, transform_.dx,
                       transform_.dy);
    return t * QTransform::fromScale(dotsPerMmX_, dotsPerMmY_);
}

ReportTextSize QtReportCanvas::MeasureText(std::u16string_view text, const CFontCollection::Entry& font)
{
    const QFont f = MakeReportFont(font);
    const QFontMetricsF fm =
        painter_ && painter_->device() ? QFontMetricsF(f, painter_->device()) : QFontMetricsF(f);
    ReportTextSize size;
    size.width = float(fm.horizontalAdvance(ToQString(text)) / dotsPerMmX_);
    size.height = float(fm.height() / dotsPerMmY_);
    size.ascent = float(fm.ascent() / dotsPerMmY_);
    return size;
}

void QtReportCanvas::DrawText(std::u16string_view text, const CFontCollection::Entry& font, float x, float y)
{
    if (!painter_)
        return;
    // The font is sized for the device, so the text is drawn in device pixels placed by the page's
    // transform at (x, y).
    const QFont f = MakeReportFont(font);
    const QFontMetricsF fm(f, painter_->device());
    painter_->save();
    painter_->setWorldTransform(QTransform::fromScale(1.0 / dotsPerMmX_, 1.0 / dotsPerMmY_) *
                                QTransform::fromTranslate(x, y) * ToDevice());
    painter_->setFont(f);
    painter_->setPen(QColor(0, 0, 0));
    painter_->drawText(QPointF(0, fm.ascent()), ToQString(text));
    painter_->restore();
}

void QtReportCanvas::DrawImage(const ReportImage& image, float x, float y, float width, float height,
                               bool turnClockwise)
{
    if (!painter_ || !image.IsValid())
        return;
    QImage picture = ToQImage(image);
    if (turnClockwise)
        picture = picture.transformed(QTransform().rotate(90));
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_->drawImage(QRectF(x, y, width, height), picture);
}

void QtReportCanvas::SetTransform(const ReportTransform& transform)
{
    transform_ = transform;
    if (painter_)
        painter_->setWorldTransform(ToDevice());
}

void QtReportCanvas::SetClip(float x, float y, float width, float height)
{
    if (painter_)
        painter_->setClipRect(QRectF(x, y, width, height));
}

void QtReportCanvas::ResetClip()
{
    if (painter_)
        painter_->setClipping(false);
}

} // namespace torvo
