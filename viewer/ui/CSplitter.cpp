#include "viewer/ui/CSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

using torvo::viewer::PaneRect;
using torvo::viewer::SplitterLayout;

namespace
{

// The viewer's window background.
const QColor kBackground(228, 240, 255);

PaneRect ToPane(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const PaneRect& r)
{
    return QRect(r.left, r.top, std::max(r.Width(), 0), std::max(r.Height(), 0));
}

} // namespace

CSplitter::CSplitter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VM2Splitter"));
    setCursor(Qt::SizeHorCursor);
}

CSplitter::~CSplitter() = default;

void CSplitter::AttachPanes(QWidget* left, QWidget* right)
{
    m_left = left;
    m_right = right;
    PlaceBar();
}

void CSplitter::PlaceBar()
{
    if (!m_left || !m_right)
        return;
    setGeometry(ToQRect(SplitterLayout::BarBetween(ToPane(m_left->geometry()), ToPane(m_right->geometry()))));
    update();
}

void CSplitter::Relayout()
{
    QWidget* parent = parentWidget();
    if (!m_left || !m_right || !parent)
        return;
    const auto panes =
        SplitterLayout::Relayout(m_left->width(), width(), m_right->width(), ToPane(parent->rect()));
    m_left->setGeometry(ToQRect(panes.left));
    setGeometry(ToQRect(panes.bar));
    m_right->setGeometry(ToQRect(panes.right));
    m_left->update();
    update();
    m_right->update();
}

void CSplitter::SetBarShown(bool shown)
{
    // The widget itself stays visible: a hidden widget would lose the mouse in the middle of the drag.
    m_barShown = shown;
    update();
}

void CSplitter::paintEvent(QPaintEvent*)
{
    if (!m_barShown)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

void CSplitter::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Without panes there is nothing to move.
    if (event->button() != Qt::LeftButton || m_dragging || !m_left || !m_right)
        return;
    m_pressPoint = event->position().toPoint();
    grabMouse();
    // Moves without a button held must reach us while dragging, so that a lost release ends the drag.
    setMouseTracking(true);
    SetBarShown(false);
    m_moveGuard = false;
    m_barAtPress = geometry();
    m_dragging = true;
    event->accept();
}

void CSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The release went somewhere else (the grab was taken away): finish the drag here rather than
    // leave the bar hidden and the mouse held.
    if (!(event->buttons() & Qt::LeftButton)) {
        EndDrag();
        return;
    }
    MoveBar(event->position().toPoint().x());
}

void CSplitter::MoveBar(int x)
{
    if (m_moveGuard)
        return;
    m_moveGuard = true;
    if (m_left && m_right) {
        const auto drag = SplitterLayout::Drag(ToPane(m_left->geometry()), ToPane(m_right->geometry()),
                                               ToPane(m_barAtPress), m_pressPoint.x(), x);
        if (drag.changed) {
            m_left->setGeometry(ToQRect(drag.panes.left));
            m_left->repaint();
            m_right->setGeometry(ToQRect(drag.panes.right));
            m_right->repaint();
        }
    }
    m_moveGuard = false;
}

void CSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton)
        EndDrag();
    QWidget::mouseReleaseEvent(event);
}

void CSplitter::EndDrag()
{
    SetBarShown(true);
    releaseMouse();
    setMouseTracking(false);
    m_dragging = false;
    PlaceBar();
}
