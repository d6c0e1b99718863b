/*
 * Implements the small button: three owner-drawn faces, an optional latch, and auto-repeat that
 * emits clicked() on a precise timer while the button is held. UpdateRepeat runs on state changes,
 * latch changes and show. It starts the timer while the button is drawn pressed and stops it
 * otherwise, sending WM_REPEAT_END when a run ends. The click hook keeps a hold's release from
 * stepping again. Notices to the page go out through the Message signal.
 */
#include "shell/ui/CSmallButton.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlMessages.h"
#include "shell/ui/ControlPainting.h"

using controls::ButtonState;

torvo::CSmallButton::CSmallButton(QWidget* parent) : COwnerDrawButton(parent)
{
    m_repeat.setTimerType(Qt::PreciseTimer);
    connect(&m_repeat, &QTimer::timeout, this, &torvo::CSmallButton::OnRepeatTick);
    RenderBitmaps();
}

torvo::CSmallButton::~CSmallButton()
{
    // No notice from a button that is going away.
    m_repeat.stop();
}

void torvo::CSmallButton::SetImage(const QImage& icon, int width, int height, bool largeIcon)
{
    m_look.icon = icon;
    m_look.largeIcon = largeIcon;
    // A null icon gets zero width and height, whatever sizes are passed.
    m_look.iconWidth = icon.isNull() ? 0 : width;
    m_look.iconHeight = icon.isNull() ? 0 : height;
    RenderBitmaps();
    RedrawNow();
}

void torvo::CSmallButton::SetFontSize(float points)
{
    m_fontSize = points;
    RenderBitmaps();
    RedrawNow();
}

// Fits the caption into the width less 6 pixels, for example 54 for a 60-wide button.
float torvo::CSmallButton::FittingFontSize() const
{
    // The room in which the caption is centred rather than cut.
    return float(
        controls::FittedSize(controls::ControlFont(this, 0, m_fontSize, m_fontStyle), text(), width() - 6));
}

void torvo::CSmallButton::SetPressedStyle(int style)
{
    // The unsigned cast turns negative styles into large values, so one test rejects anything
    // outside 0..2. An unchanged style skips the render.
    if (static_cast<unsigned>(style) > 2u || style == m_look.pressedStyle)
        return;
    m_look.pressedStyle = style;
    RenderBitmaps();
    RedrawNow();
}

void torvo::CSmallButton::SetLatched(bool latched)
{
    m_latched = latched;
    // A hidden button only stores the latch; showEvent runs UpdateRepeat when the button appears.
    if (isVisible()) {
        UpdateRepeat();
        RedrawNow();
    }
}

void torvo::CSmallButton::SetRepeatInterval(int milliseconds)
{
    const bool wasRunning = m_repeat.isActive();
    m_repeat.stop();
    // Zero or negative means no repeating.
    m_interval = milliseconds > 0 ? milliseconds : 0;
    // An idle button does not start repeating here; a running one goes on at the new pace.
    if (m_interval > 0 && wasRunning)
        m_repeat.start(m_interval);
}

bool torvo::CSmallButton::DrawnPressed() const
{
    // Latched counts as pressed, so a latched button with an interval keeps repeating until it is
    // unlatched. A disabled button is never drawn pressed.
    return isEnabled() && (isDown() || m_latched);
}

const QImage* torvo::CSmallButton::CurrentImage() const
{
    if (!isEnabled())
        return &m_disabled;
    return DrawnPressed() ? &m_pressed : &m_normal;
}

void torvo::CSmallButton::UpdateRepeat()
{
    if (m_normal.isNull())
        return; // an unrendered button draws nothing and never repeats
    if (DrawnPressed()) {
        // The isActive check keeps a running timer from being restarted, which would delay its
        // next tick.
        if (m_interval > 0 && !m_repeat.isActive())
            m_repeat.start(m_interval);
    } else {
        StopRepeatWithNotice();
    }
}

void torvo::CSmallButton::StopRepeatWithNotice()
{
    // An idle timer sends nothing, so the page gets one WM_REPEAT_END per repeat run.
    if (!m_repeat.isActive())
        return;
    m_repeat.stop();
    Send(controls::WM_REPEAT_END, quintptr(ControlId()), 0);
}

void torvo::CSmallButton::OnRepeatTick()
{
    // Counted so that OnClickedReflect knows whether this press has already stepped.
    ++m_ticksThisPress;
    emit clicked();
}

void torvo::CSmallButton::Send(uint32_t code, quintptr wParam, qintptr lParam)
{
    emit Message(code, wParam, lParam);
}

void torvo::CSmallButton::OnStateChanged()
{
    UpdateRepeat();
}

void torvo::CSmallButton::showEvent(QShowEvent* event)
{
    COwnerDrawButton::showEvent(event);
    UpdateRepeat();
}

void torvo::CSmallButton::OnMouseDown()
{
    m_mouseDown = true;
}

void torvo::CSmallButton::OnPushStarted()
{
    m_ticksThisPress = 0;
}

void torvo::CSmallButton::OnMouseUp()
{
    // A mouse release reaches here before SetDown(false) stops the repeat. A running repeat
    // therefore sends no released notice here; its stop sends WM_REPEAT_END instead. The notice's
    // lParam carries this button's pointer.
    if (m_mouseDown && !m_repeat.isActive())
        Send(controls::WM_BUTTON_RELEASED, quintptr(ControlId()), reinterpret_cast<qintptr>(this));
    m_mouseDown = false;
}

bool torvo::CSmallButton::OnClickedReflect()
{
    // A hold has already stepped once per tick: its release is not another click. A repeat button
    // released before its first tick (a short click) passes the click on, so it steps once.
    if (m_interval > 0 && !m_repeat.isActive() && m_ticksThisPress > 0)
        return false;
    m_mouseDown = false;
    return true;
}

void torvo::CSmallButton::OnTextChanged()
{
    RenderBitmaps();
    RedrawNow();
}

void torvo::CSmallButton::OnResized()
{
    RenderBitmaps();
    RedrawNow();
}

void torvo::CSmallButton::FreeImages()
{
    m_normal = QImage();
    m_pressed = QImage();
    m_disabled = QImage();
}

void torvo::CSmallButton::RenderBitmaps()
{
    FreeImages();
    ++m_renderCount;
    // The classic flag is read only here, so a change shows at the next render.
    m_look.gradient = controls::EnvironmentOf(this).ClassicLayout();
    const QFont font = controls::ControlFont(this, 0, m_fontSize, m_fontStyle);
    const QSize s = size();
    const controls::CaptionCutWatch watch;
    m_normal = controls::RenderSmallButton(m_look, s, text(), ButtonState::Normal, font);
    // Only the normal face is watched, so TextCut speaks of it.
    m_textCut = watch.Cut();
    m_pressed = controls::RenderSmallButton(m_look, s, text(), ButtonState::Pressed, font);
    m_disabled = controls::RenderSmallButton(m_look, s, text(), ButtonState::Disabled, font);
}
