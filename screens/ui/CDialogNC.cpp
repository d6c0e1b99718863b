/*
 * Provides a frameless dialog that draws its own frame and caption bar. A child widget offset by
 * the border and caption sizes stands for the client area. The frame is cached as an image that is
 * rebuilt on demand, and resizing, activation changes and title changes drop it so the next paint
 * rebuilds it. While moving is not allowed, any move made outside MoveTo() is pushed back to the
 * last place MoveTo() recorded.
 */
#include "screens/ui/CDialogNC.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlImages.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMoveEvent>
#include <QPainter>

CDialogNC::CDialogNC(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    m_client = new QWidget(this);
    m_client->move(kBorder, kCaption);
}

CDialogNC::~CDialogNC() = default;

void CDialogNC::SetClientSize(QSize client)
{
    m_client->resize(client);
    // The border goes on both sides and on the bottom, and the caption only on top: a 200x120
    // client area gives a 212x151 window.
    setFixedSize(client.width() + 2 * kBorder, client.height() + kCaption + kBorder);
}

void CDialogNC::MoveTo(QPoint topLeft)
{
    // A refused call records nothing, so the window keeps going back to the last place set while
    // moving was allowed.
    if (!m_moveAllowed)
        return;
    move(topLeft);
    m_placed = topLeft;
    m_havePlace = true;
}

void CDialogNC::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // A window manager or a drag may try to move a frameless window; it goes back to its place.
    if (!m_moveAllowed && m_havePlace && event->pos() != m_placed)
        move(m_placed);
}

const QImage& CDialogNC::FrameImage()
{
    if (m_frame.isNull() || m_frame.size() != size())
        BuildFrame();
    return m_frame;
}

void CDialogNC::BuildFrame()
{
    const int w = width();
    const int h = height();
    m_frame = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    m_frame.fill(Qt::transparent);
    QPainter p(&m_frame);
    const auto piece = [](int id) { return controls::ControlImage(id); };
    p.drawImage(QPoint(0, 0), piece(136));
    p.drawImage(QPoint(w - 6, 0), piece(137));
    p.drawImage(QPoint(0, h - 6), piece(131));
    p.drawImage(QPoint(w - 6, h - 6), piece(132));
    p.drawImage(QRect(6, 0, w - 12, 6), piece(135));
    p.drawImage(QRect(6, h - 6, w - 12, 6), piece(130));
    // The side edges stretch a 6x1 strip from the top of their piece over the whole height between
    // the corners.
    p.drawImage(QRect(0, 6, 6, h - 12), piece(133), QRect(0, 0, 6, 1));
    p.drawImage(QRect(w - 6, 6, 6, h - 12), piece(134), QRect(0, 0, 6, 1));

    QLinearGradient gradient(QPointF(6, 5), QPointF(6, 25));
    gradient.setColorAt(0, QColor::fromRgba(m_active ? 0xFFB4C6DE : 0xFF9EADC1));
    gradient.setColorAt(1, QColor::fromRgba(m_active ? 0xFFE4F0FF : 0xFFC3CEDA));
    // The caption gradient fills rows 6 to 24, between the side borders.
    p.fillRect(QRect(6, 6, w - 12, 19), gradient);

    const QString title = windowTitle();
    if (!title.isEmpty()) {
        const QFont font = controls::ControlFont(this, 0, 10.5f, controls::kFontBold); // 14 pixels
        p.setFont(font);
        p.setPen(QColor::fromRgba(m_active ? 0xFF000080 : 0xFFA0A000));
        const QRect box(10, 6, w - 20, 19);
        // A title that does not fit is cut with an ellipsis, 10 pixels in from both sides.
        const QString shown = controls::Metrics(font).elidedText(title, Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void CDialogNC::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), FrameImage());
}

void CDialogNC::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_frame = QImage();
}

void CDialogNC::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        m_active = isActiveWindow() ? 1 : 0;
        // Dropping the cached frame makes the next paint rebuild it with the new activation
        // colours.
        m_frame = QImage();
        update();
    } else if (event->type() == QEvent::WindowTitleChange) {
        m_frame = QImage();
        update();
    }
}
