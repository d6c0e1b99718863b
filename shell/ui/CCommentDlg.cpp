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
    setGeometry(CentredOn(ownerRect, m_picture.size()));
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
