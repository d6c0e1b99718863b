#include "screens/ui/AScanPainterWidget.h"

#include "screens/AScanMessages.h"
#include "screens/ui/PainterFonts.h"

#include <QBitmap>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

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

} // namespace

AScanPainterWidget::AScanPainterWidget(bool classicLayout, QWidget* parent) : QWidget(parent), m_painter(this)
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
        m_readoutFont = PainterFont(22, true);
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
    m_indexed = QImage(v.width, v.height, QImage::Format_Indexed8);
    m_rgb = QImage(v.width, v.height, QImage::Format_RGB32);
    m_paletteGeneration = ~0u;
}

void AScanPainterWidget::RefreshPalette()
{
    const AScanPalette& p = m_painter.Palette();
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        m_lut[static_cast<size_t>(i)] =
            qRgb(p[static_cast<size_t>(i)].r, p[static_cast<size_t>(i)].g, p[static_cast<size_t>(i)].b);
        table[i] = m_lut[static_cast<size_t>(i)];
    }
    m_indexed.setColorTable(table);
    m_paletteGeneration = m_painter.PaletteGeneration();
    Convert();
    update();
}

void AScanPainterWidget::Convert()
{
    const int w = m_indexed.width(), h = m_indexed.height();
    const uchar* src = m_indexed.constBits();
    uchar* dst = m_rgb.bits();
    const qsizetype srcStride = m_indexed.bytesPerLine(), dstStride = m_rgb.bytesPerLine();
    const QRgb* lut = m_lut.data();
    for (int y = 0; y < h; ++y) {
        const uchar* s = src + y * srcStride;
        auto* d = reinterpret_cast<QRgb*>(dst + y * dstStride);
        for (int x = 0; x < w; ++x)
            d[x] = lut[s[x]];
    }
}

void AScanPainterWidget::ShowDisplay()
{
    if (m_indexed.isNull())
        return;
    const AScanRaster& d = m_painter.Display();
    const int w = d.Width();
    uchar* bits = m_indexed.bits();
    const qsizetype stride = m_indexed.bytesPerLine();
    if (stride == w) {
        std::memcpy(bits, d.Data(), d.Pixels().size());
    } else {
        for (int y = 0; y < d.Height(); ++y)
            std::memcpy(bits + y * stride, d.Data() + static_cast<size_t>(y) * w, static_cast<size_t>(w));
    }
    if (m_paletteGeneration != m_painter.PaletteGeneration()) {
        RefreshPalette();
        return;
    }
    Convert();
    update();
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

void AScanPainterWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool main = !m_painter.View().classic;
    if (main && m_painter.BigTextOn() && !m_painter.Overlay().empty()) {
        const QImage overlay(reinterpret_cast<const uchar*>(m_painter.Overlay().data()),
                             CAScanPainter::kOverlayWidth, CAScanPainter::kOverlayHeight,
                             QImage::Format_RGB32);
        p.drawImage(0, 0, overlay);
        return;
    }
    p.drawImage(0, 0, m_rgb);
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
    update();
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
