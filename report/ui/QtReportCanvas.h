#pragma once
// A report page over a QPainter: millimetres on the painter's device, text measured with the
// device's own font metrics (at the printer's resolution when it paints on a printer).
#include "report/IReportCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

namespace torvo
{

// The Qt font of a report font-cache entry: the current language's face for its slot, in points.
QFont MakeReportFont(const CFontCollection::Entry& font);
// A report image from a Qt image (any format), and back; an invalid report image gives a null QImage.
ReportImage ToReportImage(const QImage& image);
QImage ToQImage(const ReportImage& image);

class QtReportCanvas : public IReportCanvas
{
  public:
    // `painter` is not owned; it must be active on its device.
    explicit QtReportCanvas(QPainter* painter = nullptr);
    void SetPainter(QPainter* painter);

    ReportTextSize MeasureText(std::u16string_view text, const CFontCollection::Entry& font) override;
    void DrawText(std::u16string_view text, const CFontCollection::Entry& font, float x, float y) override;
    void DrawImage(const ReportImage& image, float x, float y, float width, float height,
                   bool turnClockwise) override;
    ReportTransform Transform() const override { return m_transform; }
    void SetTransform(const ReportTransform& transform) override;
    void SetClip(float x, float y, float width, float height) override;
    void ResetClip() override;

  private:
    // A font of the report's font cache, made once per document with its metrics on the device.
    struct DeviceFont {
        CFontCollection::Entry entry;
        QFont font;
        QFontMetricsF metrics;
    };
    // A picture as Qt holds it, made once per document for every picture with the same pixels,
    // so that a PDF embeds it once however many pages draw it.
    struct DevicePicture {
        QImage image;
        std::optional<QImage> turned; // a quarter turn clockwise, made when first drawn so
    };

    QTransform ToDevice() const; // millimetres to device pixels
    const DeviceFont& FontOf(const CFontCollection::Entry& entry);
    const QImage& PictureOf(const ReportImage& image, bool turnClockwise);

    QPainter* m_painter = nullptr;
    std::vector<DeviceFont> m_fonts;
    std::vector<DevicePicture> m_pictures;
    ReportTransform m_transform;
    double m_dotsPerMmX = 96.0 / 25.4;
    double m_dotsPerMmY = 96.0 / 25.4;
};

} // namespace torvo
