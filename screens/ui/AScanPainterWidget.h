#pragma once
// The window of the A-scan painter. The logic (CAScanPainter) draws into 8-bit rasters; this
// widget turns the display raster into screen colours through a 256-entry table into one
// preallocated RGB image and paints that. A new trace over an unchanged background converts only
// the pixels where the old and the new trace differ and repaints a few pieces of the picture around
// them.
// No image, pen or font is created per frame.
#include "screens/CAScanPainter.h"
#include "screens/ui/AScanTextRenderer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QPainter;

namespace torvo
{

class AScanPainterWidget : public QWidget, private IAScanPainterHost
{
    Q_OBJECT
  public:
    // `classicLayout`: whether the classic panel is the measuring view, read when the painter is set up;
    // `settings`: the store of the colour scheme, read then (none: the default scheme).
    explicit AScanPainterWidget(bool classicLayout, QWidget* parent = nullptr,
                                const ISettingsStore* settings = nullptr);
    ~AScanPainterWidget() override;

    // The painter's operations (SetAScan, SetGate, SetCurve...) are those of its logic.
    CAScanPainter& Painter() { return m_painter; }
    const CAScanPainter& Painter() const { return m_painter; }

    // The last shown display frame in screen colours (what paint draws under the readout).
    const QImage& ShownImage() const { return m_rgb; }
    // The print image as a 24-bit picture (the caller owns the copy).
    QImage GetPrintImage();
    // Re-reads the colour table after SetDefaultColourScheme.
    void RefreshPalette();
    // Whether the frozen / peak-hold icon appears; a replayed record is always held and says so
    // nowhere.
    void SetStatusIconShown(bool shown) { m_statusIconShown = shown; }

    // Test seam: a clock of the caller's instead of the monotonic one.
    void SetClockForTesting(std::function<int64_t()> clock) { m_clock = std::move(clock); }

  signals:
    // A message posted to the parent window (WM_HALF_SCREEN, WM_PANEL_CLOSE), delivered queued.
    void messagePosted(quint32 code, quintptr wParam, qintptr lParam);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // IAScanPainterHost
    void ShowDisplay() override;
    void Repaint() override;
    void PostToParent(uint32_t code, uintptr_t wParam, intptr_t lParam) override;
    void SetControlHeight(int height) override;
    void StartRepeatTimer(int intervalMs) override;
    void KillRepeatTimer() override;
    int64_t NowMs() override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void ConfinePointer(const ClipRect& rect) override;
    void ReleasePointer() override;
    void MovePointerToCentre() override;
    void SetStatusIcon(int iconId) override;
    void SetCursorShape(int cursorId) override;

    void AllocateImages();
    // The whole display raster into m_rgb.
    void Convert();
    // Only the pixels where the previous and the current trace differ, into m_rgb and, when given,
    // into `window` at `offset`; the region to repaint around them.
    QRegion ConvertTraceChange(QImage* window, QPoint offset);
    // A trace change converted and shown in the window's image at once and flushed, without a
    // paint; false (nothing done) where that image may not show this widget's pixels as they are.
    bool ShowTraceChangeInWindow();
    // Copies the region of the picture straight into the window's image; false (nothing done)
    // where that image is not one of the picture's own pixel format.
    bool CopyToBackingStore(QPainter& p, const QRegion& region);
    // The window's image when the picture can be copied into it directly; none otherwise.
    QImage* BackingImage(QPainter& p, QPoint& offset) const;
    // Whether the whole widget lies inside its parents and no widget is drawn over it.
    bool ShownWhole() const;
    void RequestUpdate();
    QPoint Confined(QPoint p) const;
    void UpdateCursor(QPoint p);

    // The repaint region of a new trace is made of pieces kBandRows high; changed columns of one
    // band at most kJoinColumns apart join into one piece. Fewer, larger pieces cost less to clip
    // to than many small ones.
    static constexpr int kBandRows = 64;
    static constexpr int kJoinColumns = 96;
    struct Run {
        int band, first, last;
    };

    CAScanPainter m_painter;
    AScanTextRenderer m_textRenderer;
    QImage m_rgb;
    std::array<QRgb, 256> m_lut{};
    unsigned m_paletteGeneration = ~0u;
    // The painter's display version that m_rgb shows.
    unsigned m_shownVersion = ~0u;
    // Kept between frames: the runs of a repaint region need no allocation per frame.
    std::vector<int> m_runFirst, m_runLast;
    std::vector<Run> m_runs;
    // The window's image shows m_rgb everywhere but under the readout and other widgets; a paint
    // has been asked for.
    bool m_backingShowsPicture = false;
    bool m_paintRequested = false;
    QTimer m_repeat;
    QElapsedTimer m_elapsed;
    std::function<int64_t()> m_clock;
    bool m_confined = false;
    QRect m_confineRect;
    QLabel* m_statusIcon = nullptr;
    int m_statusIconId = 0;
    bool m_statusIconShown = true;
    std::array<QPixmap, 4> m_gainPictures; // 354 to 357
    QFont m_readoutFont;
    int m_cursorId = 0;
};

} // namespace torvo
