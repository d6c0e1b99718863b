#include "screens/ui/AScanPainterWidget.h"

#include "screens/AScanMessages.h"
#include "screens/ui/PainterFonts.h"

#include <QBackingStore>
#include <QBitmap>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace torvo
{

namespace
{

struct CursorShape {
    int id;
    Qt::CursorShape fallback;
    int hotX, hotY;
};

// Our cursor pictures (32 x 32) and where each one points.
constexpr CursorShape kCursors[] = {
    {kCursorNormal, Qt::ArrowCursor, 1, 1},         {kCursorBar, Qt::SizeAllCursor, 15, 15},
    {kCursorEnd, Qt::SizeHorCursor, 15, 15},        {kCursorPlace, Qt::CrossCursor, 15, 15},
    {kCursorButton, Qt::PointingHandCursor, 11, 1},
};

QCursor MakeCursor(int id)
{
    for (const auto& c : kCursors) {
        if (c.id != id)
            continue;
        const QPixmap pm(QStringLiteral(":/images/%1.png").arg(id));
        if (pm.isNull())
            return QCursor(c.fallback);
        return QCursor(pm, c.hotX, c.hotY);
    }
    return QCursor(Qt::ArrowCursor);
}

// The rows of column x that differ between two frames into `out`: those of the previous trace or
// of the current one but not of both (a trace's rows in a column are one run, so where the two
// meet the pixels stayed trace); returns how many runs, two at most.
int ChangedRows(const ColumnSpans& a, const ColumnSpans& b, int x, RowRun (&out)[4])
{
    const int n = RowsOutside(a, b, x, out);
    return n + RowsOutside(b, a, x, out + n);
}

} // namespace

AScanPainterWidget::AScanPainterWidget(bool classicLayout, QWidget* parent, const ISettingsStore* settings)
    : QWidget(parent), m_painter(this, settings), m_textRenderer(this)
{
    m_elapsed.start();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_repeat.setTimerType(Qt::PreciseTimer);
    connect(&m_repeat, &QTimer::timeout, this, [this] { m_painter.OnTimer(); });

    m_statusIcon = new QLabel(this);
    m_statusIcon->setFixedSize(32, 32);
    m_statusIcon->hide();
    m_statusIcon->installEventFilter(this);

    m_painter.SetTextRenderer(&m_textRenderer);
    m_painter.Setup(classicLayout);
    const AScanView& v = m_painter.View();
    if (!v.classic) {
        for (int i = 0; i < 4; ++i)
            m_gainPictures[static_cast<size_t>(i)] =
                QPixmap(QStringLiteral(":/images/%1.png").arg(kPicMinusIdle + i));
        m_readoutFont = PainterFont(this, 22, true);
        setFixedSize(v.width, v.height);
        m_statusIcon->move(768, 0);
    } else {
        resize(v.width, v.height);
        m_statusIcon->move(0, 0);
    }
    AllocateImages();
    ShowDisplay();
    UpdateCursor(QPoint(-1, -1));
}

AScanPainterWidget::~AScanPainterWidget()
{
    m_repeat.stop();
    m_painter.SetHost(nullptr);
}

void AScanPainterWidget::AllocateImages()
{
    const AScanView& v = m_painter.View();
    m_rgb = QImage(v.width, v.height, QImage::Format_RGB32);
    m_paletteGeneration = ~0u;
}

void AScanPainterWidget::RefreshPalette()
{
    const AScanPalette& p = m_painter.Palette();
    for (int i = 0; i < 256; ++i)
        m_lut[static_cast<size_t>(i)] =
            qRgb(p[static_cast<size_t>(i)].r, p[static_cast<size_t>(i)].g, p[static_cast<size_t>(i)].b);
    m_paletteGeneration = m_painter.PaletteGeneration();
    Convert();
    RequestUpdate();
}

void AScanPainterWidget::RequestUpdate()
{
    m_paintRequested = true;
    update();
}

void AScanPainterWidget::Convert()
{
    const AScanRaster& d = m_painter.Display();
    const int w = std::min(d.Width(), m_rgb.width()), h = std::min(d.Height(), m_rgb.height());
    const QRgb* lut = m_lut.data();
    uchar* bits = m_rgb.bits();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = d.Data() + static_cast<size_t>(y) * d.Width();
        auto* row = reinterpret_cast<QRgb*>(bits + y * m_rgb.bytesPerLine());
        for (int x = 0; x < w; ++x)
            row[x] = lut[s[x]];
    }
    m_shownVersion = m_painter.DisplayVersion();
}

QRegion AScanPainterWidget::ConvertTraceChange(QImage* window, QPoint offset)
{
    const AScanRaster& d = m_painter.Display();
    m_shownVersion = m_painter.DisplayVersion();
    // An empty span is top > bottom, so min/max over both keeps whichever has rows.
    const ColumnSpans& a = m_painter.TraceSpans();
    const ColumnSpans& b = m_painter.PreviousTraceSpans();
    if (a.Empty() && b.Empty())
        return {};
    const int left = std::min(a.Empty() ? b.Left() : a.Left(), b.Empty() ? a.Left() : b.Left());
    const int right = std::max(a.Right(), b.Right());
    const QRgb* lut = m_lut.data();
    const int w = d.Width();
    const uint8_t* src = d.Data();
    // bits() once: scanLine() on a non-const image checks for sharing on every call.
    auto* dst = reinterpret_cast<QRgb*>(m_rgb.bits());
    const qsizetype stride = m_rgb.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    const qsizetype shownStride = window ? window->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)) : 0;
    QRgb* shown =
        window ? reinterpret_cast<QRgb*>(window->bits()) + offset.y() * shownStride + offset.x() : nullptr;

    // The region to repaint: the picture's rows in bands; in each band, the runs of columns whose
    // changed rows meet it, joined across short gaps. A trace covers a small part of the picture
    // while one box around both traces covers most of it.
    const int bands = (m_rgb.height() + kBandRows - 1) / kBandRows;
    m_runFirst.assign(static_cast<size_t>(bands), -1);
    m_runLast.assign(static_cast<size_t>(bands), -1);
    m_runs.clear();
    RowRun rows[4];
    for (int x = left; x <= right; ++x)
        for (int k = ChangedRows(a, b, x, rows); k-- > 0;) {
            const int top = rows[k].top, bottom = rows[k].bottom;
            const uint8_t* from = src + static_cast<size_t>(top) * w + x;
            QRgb* to = dst + top * stride + x;
            if (shown) {
                QRgb* too = shown + top * shownStride + x;
                for (int n = bottom - top; n >= 0; --n, from += w, to += stride, too += shownStride)
                    *to = *too = lut[*from];
            } else {
                for (int n = bottom - top; n >= 0; --n, from += w, to += stride)
                    *to = lut[*from];
            }
            for (int band = top / kBandRows; band <= bottom / kBandRows; ++band) {
                int& first = m_runFirst[static_cast<size_t>(band)];
                int& last = m_runLast[static_cast<size_t>(band)];
                if (first >= 0 && x - last - 1 > kJoinColumns) {
                    m_runs.push_back({band, first, last});
                    first = -1;
                }
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    for (int band = 0; band < bands; ++band)
        if (m_runFirst[static_cast<size_t>(band)] >= 0)
            m_runs.push_back(
                {band, m_runFirst[static_cast<size_t>(band)], m_runLast[static_cast<size_t>(band)]});
    // Top to bottom, then left to right, every band's pieces one height: QRegion appends each in
    // constant time.
    std::sort(m_runs.begin(), m_runs.end(), [](const Run& p, const Run& q) {
        return p.band != q.band ? p.band < q.band : p.first < q.first;
    });
    QRegion changed;
    for (const Run& r : m_runs) {
        const int top = r.band * kBandRows;
        changed += QRect(r.first, top, r.last - r.first + 1, std::min(kBandRows, m_rgb.height() - top));
    }
    return changed;
}

void AScanPainterWidget::ShowDisplay()
{
    if (m_rgb.isNull())
        return;
    if (m_paletteGeneration != m_painter.PaletteGeneration()) {
        RefreshPalette();
        return;
    }
    const AScanRaster& d = m_painter.Display();
    const bool sameSize = d.Width() == m_rgb.width() && d.Height() == m_rgb.height() &&
                          m_painter.TraceSpans().Width() == d.Width() &&
                          m_painter.PreviousTraceSpans().Width() == d.Width();
    if (sameSize && m_shownVersion == m_painter.DisplayVersion()) {
        RequestUpdate(); // the overlay or the readout changed, not the picture
    } else if (sameSize && m_painter.TraceOnlyChange() && m_shownVersion + 1 == m_painter.DisplayVersion()) {
        // Only the two traces' pixels differ from what is shown: convert and show just those.
        if (m_paintRequested || !ShowTraceChangeInWindow()) {
            const QRegion changed = ConvertTraceChange(nullptr, {});
            if (!changed.isEmpty()) {
                m_paintRequested = true;
                update(changed);
            }
        }
    } else {
        Convert();
        RequestUpdate();
    }
}

QImage AScanPainterWidget::GetPrintImage()
{
    const std::vector<uint8_t> rgb = m_painter.GetPrintImage();
    const AScanView& v = m_painter.View();
    QImage out(v.width, v.height, QImage::Format_RGB888);
    for (int y = 0; y < v.height; ++y)
        std::memcpy(out.scanLine(y), rgb.data() + static_cast<size_t>(y) * v.width * 3,
                    static_cast<size_t>(v.width) * 3);
    return out;
}

void AScanPainterWidget::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const bool main = !m_painter.View().classic;
    if (main && m_painter.BigTextOn() && !m_painter.Overlay().empty()) {
        const QImage overlay(reinterpret_cast<const uchar*>(m_painter.Overlay().data()),
                             CAScanPainter::kOverlayWidth, CAScanPainter::kOverlayHeight,
                             QImage::Format_RGB32);
        p.drawImage(0, 0, overlay);
        m_backingShowsPicture = false;
        m_paintRequested = false;
        return;
    }
    // A new trace repaints only the pieces around the old and the new one. Each piece is drawn
    // clipped to itself: under a clip of many rectangles the copy would go pixel by pixel.
    const QRegion& exposed = e->region();
    const bool readout = main && m_painter.GainReadoutUp();
    if (CopyToBackingStore(p, exposed)) {
        // copied row by row, no painter set-up per piece
    } else if (exposed.rectCount() == 1) {
        p.drawImage(exposed.boundingRect().topLeft(), m_rgb, exposed.boundingRect());
    } else {
        for (const QRect& r : exposed) {
            p.setClipRect(r);
            p.drawImage(r.topLeft(), m_rgb, r);
        }
        p.setClipping(false);
    }
    if (main && m_painter.GainReadoutUp()) {
        const int dir = m_painter.RepeatDirection();
        p.drawPixmap(0, 0, m_gainPictures[dir == 2 ? 1 : 0]);
        p.drawPixmap(705, 0, m_gainPictures[dir == 1 ? 3 : 2]);
        const QRect box(240, 1, 320, 50);
        p.fillRect(box, QColor(0, 0, 255));
        p.setFont(m_readoutFont);
        p.setPen(QColor(255, 255, 0));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                   QString::fromStdU16String(m_painter.GainReadoutText()));
    }
    m_backingShowsPicture =
        !readout && (m_backingShowsPicture || QRegion(rect()).subtracted(exposed).isEmpty());
    m_paintRequested = false;
}

namespace
{

// `device` when it is a plain image of the picture's 32-bit pixels, one to a device pixel.
QImage* PlainImage(QPaintDevice* device)
{
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached())
        return nullptr;
    return image;
}

} // namespace

QImage* AScanPainterWidget::BackingImage(QPainter& p, QPoint& offset) const
{
    // The window's image when it is a plain image of the same 32-bit pixels, only shifted: then
    // a piece is a copy of rows, without the painter's clip and blend set up per piece.
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QImage* target = PlainImage(engine->paintDevice());
    const QTransform& t = p.deviceTransform();
    if (!target || t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return nullptr;
    offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return target;
}

bool AScanPainterWidget::ShowTraceChangeInWindow()
{
    // Where the window's image shows the previous frame throughout this widget and nothing is
    // drawn over it, the changed pixels go into it as they go into m_rgb, in the same pass, and
    // only their pieces are flushed: no paint event, no clipping against the widgets around.
    if (!m_backingShowsPicture || !isVisible() || (!m_painter.View().classic && m_painter.GainReadoutUp()))
        return false;
    QWidget* top = window();
    QBackingStore* store = top->backingStore();
    QWindow* handle = top->windowHandle();
    if (!store || !handle || !handle->isExposed() || handle->devicePixelRatio() != 1.0 || !ShownWhole())
        return false;
    const QPoint offset = mapTo(top, QPoint(0, 0));
    const QRect area(offset, size());
    // Only an opaque window's image: beginPaint clears the area of one with an alpha channel,
    // which the changed pixels alone would not fill again.
    const QImage* before = PlainImage(store->paintDevice());
    if (!before || before->format() != QImage::Format_RGB32)
        return false;
    store->beginPaint(area);
    QImage* image = PlainImage(store->paintDevice());
    const bool direct = image && image->rect().contains(area);
    const QRegion changed = direct ? ConvertTraceChange(image, offset) : QRegion();
    store->endPaint();
    if (!changed.isEmpty())
        store->flush(changed.translated(offset), handle);
    return direct;
}

bool AScanPainterWidget::ShownWhole() const
{
    // isWidgetType() in place of a cast: every frame looks at each of these widgets, mostly out of
    // the processor's cache by then.
    const auto drawn = [](const QObject* o) {
        return o->isWidgetType() && !static_cast<const QWidget*>(o)->isWindow() &&
               static_cast<const QWidget*>(o)->isVisible();
    };
    for (const QObject* child : children())
        if (drawn(child))
            return false;
    // Inside each parent, and no sibling above this widget or above one of its parents meets it.
    QRect r = rect();
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        r.translate(w->pos());
        if (!w->parentWidget()->rect().contains(r))
            return false;
        const QObjectList& siblings = w->parentWidget()->children();
        for (auto s = std::find(siblings.begin(), siblings.end(), w); s != siblings.end(); ++s)
            if (*s != w && drawn(*s) && static_cast<const QWidget*>(*s)->geometry().intersects(r))
                return false;
    }
    return true;
}

bool AScanPainterWidget::CopyToBackingStore(QPainter& p, const QRegion& region)
{
    QPoint offset;
    QImage* target = BackingImage(p, offset);
    if (!target)
        return false;
    const int dx = offset.x(), dy = offset.y();
    // Within the picture, and within the window's image once shifted.
    const QRect bounds = m_rgb.rect() & target->rect().translated(-dx, -dy);
    uchar* to = target->bits();
    const qsizetype toStride = target->bytesPerLine();
    const uchar* from = m_rgb.constBits();
    const qsizetype fromStride = m_rgb.bytesPerLine();
    for (const QRect& piece : region) {
        const QRect r = piece & bounds;
        if (r.isEmpty())
            continue;
        const size_t bytes = static_cast<size_t>(r.width()) * sizeof(QRgb);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(to + (y + dy) * toStride + (r.left() + dx) * static_cast<qsizetype>(sizeof(QRgb)),
                        from + y * fromStride + r.left() * static_cast<qsizetype>(sizeof(QRgb)), bytes);
    }
    return true;
}

QPoint AScanPainterWidget::Confined(QPoint p) const
{
    if (!m_confined)
        return p;
    return QPoint(std::clamp(p.x(), m_confineRect.left(), m_confineRect.right()),
                  std::clamp(p.y(), m_confineRect.top(), m_confineRect.bottom()));
}

void AScanPainterWidget::UpdateCursor(QPoint p)
{
    const int id = m_painter.CursorAt(p.x(), p.y());
    SetCursorShape(id);
}

void AScanPainterWidget::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = Confined(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        m_painter.OnLeftDown(p.x(), p.y());
    UpdateCursor(p);
}

void AScanPainterWidget::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = Confined(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        m_painter.OnLeftUp(p.x(), p.y());
    else if (e->button() == Qt::RightButton)
        m_painter.OnRightUp(p.x(), p.y());
    UpdateCursor(p);
}

void AScanPainterWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = Confined(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        m_painter.OnDoubleClick(p.x(), p.y());
}

void AScanPainterWidget::mouseMoveEvent(QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    if (m_confined && !m_confineRect.contains(p)) {
        p = Confined(p);
        QCursor::setPos(mapToGlobal(p));
    }
    m_painter.OnMouseMove(p.x(), p.y());
    UpdateCursor(p);
}

void AScanPainterWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The main view keeps its size; setFixedSize already puts any other size back.
}

bool AScanPainterWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_statusIcon && event->type() == QEvent::MouseButtonRelease) {
        m_painter.OnStatusIconClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

void AScanPainterWidget::Repaint()
{
    RequestUpdate();
}

void AScanPainterWidget::PostToParent(uint32_t code, uintptr_t wParam, intptr_t lParam)
{
    QMetaObject::invokeMethod(
        this, [this, code, wParam, lParam] { emit messagePosted(code, wParam, lParam); },
        Qt::QueuedConnection);
}

void AScanPainterWidget::SetControlHeight(int height)
{
    if (m_painter.View().classic)
        resize(width(), height);
}

void AScanPainterWidget::StartRepeatTimer(int intervalMs)
{
    m_repeat.start(intervalMs);
}

void AScanPainterWidget::KillRepeatTimer()
{
    m_repeat.stop();
}

int64_t AScanPainterWidget::NowMs()
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void AScanPainterWidget::CaptureMouse()
{
    // Qt delivers the moves and the release to the pressed widget already.
}

void AScanPainterWidget::ReleaseMouse() {}

void AScanPainterWidget::ConfinePointer(const ClipRect& rect)
{
    m_confined = true;
    m_confineRect = QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void AScanPainterWidget::ReleasePointer()
{
    m_confined = false;
}

void AScanPainterWidget::MovePointerToCentre()
{
    QCursor::setPos(mapToGlobal(rect().center()));
}

void AScanPainterWidget::SetStatusIcon(int iconId)
{
    if (!m_statusIcon)
        return;
    if (iconId == 0 || !m_statusIconShown) {
        m_statusIcon->hide();
        m_statusIconId = 0;
        return;
    }
    if (iconId != m_statusIconId) {
        m_statusIcon->setPixmap(QPixmap(QStringLiteral(":/images/%1.png").arg(iconId)));
        m_statusIconId = iconId;
    }
    m_statusIcon->show();
}

void AScanPainterWidget::SetCursorShape(int cursorId)
{
    if (cursorId == m_cursorId)
        return;
    m_cursorId = cursorId;
    setCursor(MakeCursor(cursorId));
}

} // namespace torvo
