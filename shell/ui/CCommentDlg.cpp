#include "shell/ui/CCommentDlg.h"

#include "shell/ui/CommentRender.h"
#include "shell/ui/ControlEnvironment.h"

#include <QPainter>

CCommentDlg::CCommentDlg(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Disabled from creation: the notice takes no keyboard or mouse input.
    setEnabled(false);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CCommentDlg::Destroy);
}

CCommentDlg::CCommentDlg(QWidget* anchor, const QString& line, QWidget* parent) : CCommentDlg(parent)
{
    owner = anchor;
    text = line;
    Create();
}

CCommentDlg::~CCommentDlg() = default;

QRect CCommentDlg::CentredOn(const QRect& ownerRect, QSize size)
{
    const int cx = ownerRect.x() + ownerRect.width() / 2;
    const int cy = ownerRect.y() + ownerRect.height() / 2;
    return QRect(cx - size.width() / 2, cy - size.height() / 2, size.width(), size.height());
}

QRect CCommentDlg::PlacedOn(const QRect& ownerRect, QSize size, const QList<QRect>& keepClear)
{
    const QRect centred = CentredOn(ownerRect, size);
    const auto clear = [&](const QRect& r) {
        for (const QRect& keep : keepClear)
            if (r.intersects(keep))
                return false;
        return true;
    };
    if (clear(centred))
        return centred;
    for (int shift = 1; shift < ownerRect.height(); ++shift) {
        for (const int dy : {-shift, shift}) {
            const QRect r = centred.translated(0, dy);
            if (r.top() >= ownerRect.top() && r.bottom() <= ownerRect.bottom() && clear(r))
                return r;
        }
    }
    return centred;
}

void CCommentDlg::Create()
{
    Destroy();
    const QFont font = controls::ControlFont(this, 0, controls::comment::kPoints, controls::kFontBold);
    m_picture = controls::RenderComment(text, font);
    QRect ownerRect;
    if (owner) {
        ownerRect = owner->isWindow() ? owner->frameGeometry()
                                      : QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    }
    // Centred on the owner even when that leaves part of it off the screen.
    setGeometry(PlacedOn(ownerRect, m_picture.size(), keepClear));
    show();
    raise();
    m_timer.start(m_closeAfter);
}

void CCommentDlg::Destroy()
{
    m_timer.stop();
    hide();
    m_picture = QImage();
}

void CCommentDlg::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}
