#include "shell/ui/CCommentDlg.h"

#include "shell/ui/CommentRender.h"
#include "shell/ui/ControlEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace
{

std::vector<CCommentDlg*>& Notices()
{
    static std::vector<CCommentDlg*> notices;
    return notices;
}

// Watches every window of the program for a box that shows or hides.
class BoxWatch : public QObject
{
  public:
    using QObject::QObject;
    static void Install(void (*changed)())
    {
        static QPointer<BoxWatch> watch;
        if (watch || !qApp)
            return;
        watch = new BoxWatch(qApp);
        watch->m_changed = changed;
        qApp->installEventFilter(watch);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow() && !qobject_cast<CCommentDlg*>(object)) {
            // Once the box has its place on the screen.
            if (!m_pending) {
                m_pending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_pending = false;
                        m_changed();
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

  private:
    void (*m_changed)() = nullptr;
    bool m_pending = false;
};

// Watches the program's input for the operator's acknowledgement of a notice. It only looks: the
// key or click goes on to where it was meant.
class AcknowledgeWatch : public QObject
{
  public:
    using QObject::QObject;
    static void Install(void (*acknowledged)())
    {
        static QPointer<AcknowledgeWatch> watch;
        if (watch || !qApp)
            return;
        watch = new AcknowledgeWatch(qApp);
        watch->m_acknowledged = acknowledged;
        qApp->installEventFilter(watch);
    }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) ||
            type == QEvent::MouseButtonPress) {
            if (object->isWidgetType() && !qobject_cast<CCommentDlg*>(object))
                m_acknowledged();
        }
        return false;
    }

  private:
    void (*m_acknowledged)() = nullptr;
};

// A key or click within this time of the notice coming up was under way before it was read.
constexpr qint64 kReadAtLeastMs = 300;

} // namespace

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
    Notices().push_back(this);
    BoxWatch::Install(&CCommentDlg::BoxesChanged);
    AcknowledgeWatch::Install(&CCommentDlg::Acknowledged);
}

CCommentDlg::CCommentDlg(QWidget* anchor, const QString& line, QWidget* parent) : CCommentDlg(parent)
{
    owner = anchor;
    text = line;
    Create();
}

CCommentDlg::~CCommentDlg()
{
    std::erase(Notices(), this);
}

QList<QRect> CCommentDlg::ModalBoxes()
{
    QList<QRect> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isModal() && !qobject_cast<CCommentDlg*>(w))
            boxes.append(w->frameGeometry());
    }
    return boxes;
}

void CCommentDlg::BoxesChanged()
{
    for (CCommentDlg* notice : Notices()) {
        if (notice->m_held || notice->isVisible())
            notice->Place();
    }
}

void CCommentDlg::Acknowledged()
{
    // Keys that answer a box are the box's, not an acknowledgement of the line beside it.
    if (QApplication::activeModalWidget())
        return;
    // The list is copied: closing hides a window, which the box watch hears of.
    const std::vector<CCommentDlg*> notices = Notices();
    for (CCommentDlg* notice : notices) {
        if (notice->untilAcknowledged && notice->isVisible() && notice->m_shown.isValid() &&
            notice->m_shown.hasExpired(kReadAtLeastMs))
            notice->Destroy();
    }
}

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
    Place();
}

void CCommentDlg::Place()
{
    if (m_picture.isNull())
        return;
    QRect ownerRect;
    if (owner) {
        ownerRect = owner->isWindow() ? owner->frameGeometry()
                                      : QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    }
    // Centred on the owner even when that leaves part of it off the screen.
    const QList<QRect> boxes = ModalBoxes();
    const auto overBox = [&boxes](const QRect& r) {
        return std::any_of(boxes.begin(), boxes.end(), [&r](const QRect& b) { return b.intersects(r); });
    };
    QRect place = PlacedOn(ownerRect, m_picture.size(), keepClear + boxes);
    if (overBox(place))
        place = PlacedOn(ownerRect, m_picture.size(), boxes);
    if (overBox(place)) {
        // Shown once the box has gone, for its full time: the operator reads it after the box.
        hide();
        m_timer.stop();
        m_held = true;
        return;
    }
    setGeometry(place);
    show();
    raise();
    if (m_held || !m_shown.isValid())
        m_shown.start();
    if (untilAcknowledged)
        m_timer.stop();
    else if (m_held || !m_timer.isActive())
        m_timer.start(m_closeAfter);
    m_held = false;
}

void CCommentDlg::Destroy()
{
    m_timer.stop();
    m_shown.invalidate();
    m_held = false;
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
