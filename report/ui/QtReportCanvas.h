#pragma once
// A report page over a QPainter: millimetres on the painter's device, text measured with the
// device's own font metrics (at the printer's resolution when it paints on a printer).
#include "report/IReportCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QTransform>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;

namespace torvo
{

class CLDBReader;

// The Qt font of a report font-cache entry: the face of `language` for its slot (the default face
// without one), in points.
QFont MakeReportFont(const CFontCollection::Entry& font, const CLDBReader* language);
// A report image from a Qt image (any format), and back; an invalid report image gives a null QImage.
ReportImage ToReportImage(const QImage& image);
QImage ToQImage(const ReportImage& image);

class QtReportCanvas : public IReportCanvas
{
  public:
    // `painter` is not owned; it must be active on its device. Text is set in the faces of
    // `language` (the default face without one).
    explicit QtReportCanvas(QPainter* painter = nullptr, const CLDBReader* language = nullptr);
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
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
    };
    // A font of the report's font cache, made once per document with its metrics on the device.
    // A report sets the same words again and again (units, names of settings), so each text's
    // width is measured once per document.
    struct DeviceFont {
        CFontCollection::Entry entry;
        QFont font;
        QFontMetricsF metrics;
        std::unordered_map<std::u16string, double, TextHash, std::equal_to<>> widths;
    };
    // A picture as Qt holds it, made once per document for every picture with the same pixels,
    // so that a PDF embeds it once however many pages draw it.
    struct DevicePicture {
        QImage image;
        std::optional<QImage> turned; // a quarter turn clockwise, made when first drawn so
    };

    QTransform ToDevice() const; // millimetres to device pixels
    DeviceFont& FontOf(const CFontCollection::Entry& entry);
    // Text is set in device pixels, everything else in millimetres: the painter changes between
    // the two only where the kind of drawing changes, not for every word, since each change of
    // the painter's state is written into a PDF again.
    void UsePageSpace();
    void UseTextSpace();
    const QImage& PictureOf(const ReportImage& image, bool turnClockwise);

    QPainter* m_painter = nullptr;
    const CLDBReader* m_language = nullptr;
    std::vector<DeviceFont> m_fonts;
    std::vector<DevicePicture> m_pictures;
    ReportTransform m_transform;
    bool m_textSpace = false;
    const DeviceFont* m_textFont = nullptr; // the font and black pen the painter has for text
    double m_dotsPerMmX = 96.0 / 25.4;
    double m_dotsPerMmY = 96.0 / 25.4;
};

} // namespace torvo
