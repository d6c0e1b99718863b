/*
 * Renders the installer button's three faces (normal, pressed, disabled) into cached images
 * whenever the caption or size changes, and hands the owner-draw base the face that matches the
 * enabled and down state. Painting lets the base draw that face, then adds a dotted focus frame.
 * Focus changes repaint so the frame appears and disappears, and plain Return or Enter clicks the
 * button.
 */
#include "setup/ui/CInstallerButton.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/SmallButtonRender.h"

#include <QKeyEvent>
#include <QPainter>

namespace torvo::setup
{

using controls::ButtonState;

CInstallerButton::CInstallerButton(QWidget* parent) : COwnerDrawButton(parent)
{
    // The faces exist from construction on; OnResized renders them again once the real size is
    // set.
    RenderBitmaps();
}

CInstallerButton::~CInstallerButton() = default;

const QImage* CInstallerButton::CurrentImage() const
{
    // Disabled is checked before down, so a disabled button that is held down still shows the
    // disabled face.
    if (!isEnabled())
        return &m_disabled;
    return isDown() ? &m_pressed : &m_normal;
}

void CInstallerButton::OnTextChanged()
{
    RenderBitmaps();
    RedrawNow();
}

void CInstallerButton::OnResized()
{
    RenderBitmaps();
    RedrawNow();
}

// The installer is used with the keyboard too: the button that Space or Enter presses shows a
// dotted frame inside its face.
void CInstallerButton::paintEvent(QPaintEvent* event)
{
    COwnerDrawButton::paintEvent(event);
    if (!hasFocus() || !isEnabled())
        return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 0, 128), 1, Qt::DotLine));
    // Inset by 4 at top and left and by 5 at bottom and right: on a 120 x 35 button the rectangle
    // runs from (4,4) to (114,29).
    painter.drawRect(rect().adjusted(4, 4, -5, -5));
}

void CInstallerButton::keyPressEvent(QKeyEvent* event)
{
    // Only an unmodified, non-repeated Return or Enter clicks, so holding the key clicks once. The
    // keypad flag is masked out so that the numeric keypad's Enter also counts.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // An accepted event does not propagate to the dialog, so the key click is the only
        // reaction.
        event->accept();
        Click();
        return;
    }
    COwnerDrawButton::keyPressEvent(event);
}

void CInstallerButton::focusInEvent(QFocusEvent* event)
{
    COwnerDrawButton::focusInEvent(event);
    // Repaints so that the focus frame is drawn or erased.
    update();
}

void CInstallerButton::focusOutEvent(QFocusEvent* event)
{
    COwnerDrawButton::focusOutEvent(event);
    update();
}

void CInstallerButton::RenderBitmaps()
{
    // The faces are cleared first, so an empty size leaves null faces rather than faces of the old
    // size.
    m_normal = QImage();
    m_pressed = QImage();
    m_disabled = QImage();
    if (size().isEmpty())
        return;
    // The installer has no language database: its face is the default sans face.
    const QFont font = controls::MakeFont(QString(), kCaptionPoints, controls::kFontBold);
    controls::SmallButtonLook look;
    look.gradient = true;
    m_normal = controls::RenderSmallButton(look, size(), text(), ButtonState::Normal, font);
    m_pressed = controls::RenderSmallButton(look, size(), text(), ButtonState::Pressed, font);
    m_disabled = controls::RenderSmallButton(look, size(), text(), ButtonState::Disabled, font);
}

} // namespace torvo::setup
