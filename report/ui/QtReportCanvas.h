#pragma once
// A report page over a QPainter: millimetres on the painter's device, text measured with the
// device's own font metrics (at the printer's resolution when it paints on a printer).
#include "report/IReportCanvas.h"

#include <QFont>
#include <QImage>
#include <QTransform>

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
    void DrawFrame(float x, float y, float width, float height) override;

  private:
    QTransform ToDevice() const; // millimetres to device pixels

    QPainter* m_painter = nullptr;
    ReportTransform m_transform;
    double m_dotsPerMmX = 96.0 / 25.4;
    double m_dotsPerMmY = 96.0 / 25.4;
};

} // namespace torvo
