/*
 * Implements the press logic shared by the owner-drawn buttons. A left press, or a space press
 * that is not auto-repeat, pushes the button down. Pointer moves toggle the down state while the
 * mouse is tracked. A release over a still-down button calls Click, which emits clicked() only if
 * OnClickedReflect agrees. Every change of the down state goes through SetDown, which notifies
 * subclasses and repaints at once. Painting only copies CurrentImage at the top-left.
 */
#include "shell/ui/COwnerDrawButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

COwnerDrawButton::COwnerDrawButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The cached picture covers every pixel: nothing to erase beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void COwnerDrawButton::setText(const QString& text)
{
    m_text = text;
    OnTextChanged();
}

void COwnerDrawButton::RedrawNow()
{
    // A hidden button skips the immediate repaint; it is painted when it is shown.
    if (isVisible())
        repaint();
}

void COwnerDrawButton::paintEvent(QPaintEvent*)
{
    const QImage* image = CurrentImage();
    // No image, or a null one, paints nothing.
    if (!image || image->isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), *image);
}

void COwnerDrawButton::resizeEvent(QResizeEvent*)
{
    OnResized();
}

void COwnerDrawButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled window gets no release: the press it was in ends here.
        if (!isEnabled()) {
            m_mouseTracking = false;
            m_spaceDown = false;
            m_down = false;
        }
        // Runs for enabling as well as disabling, so subclasses hear of both.
        OnStateChanged();
        update();
    }
    QWidget::changeEvent(event);
}

void COwnerDrawButton::SetDown(bool down)
{
    // An unchanged state returns here, so moves within the button neither notify nor repaint.
    if (m_down == down)
        return;
    m_down = down;
    OnStateChanged();
    RedrawNow();
}

void COwnerDrawButton::Click()
{
    if (OnClickedReflect())
        emit clicked();
}

void COwnerDrawButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are ignored, so Qt passes them on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    OnMouseDown();
    OnPushStarted();
    m_mouseTracking = true;
    SetDown(true);
}

void COwnerDrawButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_mouseTracking) {
        event->ignore();
        return;
    }
    // While tracking, moving off the button pops it up and moving back pushes it down again.
    SetDown(rect().contains(event->position().toPoint()));
}

void COwnerDrawButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Runs for every left release, even one whose press began elsewhere, before the tracking
    // check.
    OnMouseUp();
    if (!m_mouseTracking)
        return;
    m_mouseTracking = false;
    // Clicks only when the release lands on the button while it is still drawn down.
    const bool wasDown = m_down && rect().contains(event->position().toPoint());
    SetDown(false);
    if (wasDown)
        Click();
}

void COwnerDrawButton::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeat of a held space is ignored, so the press is not restarted.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_spaceDown = true;
        OnPushStarted();
        SetDown(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void COwnerDrawButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        // A space release whose press this button never saw, such as when focus arrived during the
        // hold, is swallowed.
        if (!m_spaceDown)
            return;
        m_spaceDown = false;
        const bool wasDown = m_down;
        SetDown(false);
        if (wasDown)
            Click();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void COwnerDrawButton::focusOutEvent(QFocusEvent* event)
{
    // Losing focus while space is held cancels the press without a click; a mouse press is left
    // alone.
    if (m_spaceDown) {
        m_spaceDown = false;
        SetDown(false);
    }
    QWidget::focusOutEvent(event);
}
