/*
 * Renders the big button's normal, pressed and disabled faces into cached images and only picks
 * one at paint time. Each change of picture, font size, font style, caption or size re-renders all
 * three faces through RenderImages and then redraws; CurrentImage chooses by enabled and pressed
 * state.
 */
#include "shell/controls/CLargeButton.h"

#include "shell/controls/ControlEnvironment.h"

using controls::ButtonState;

CLargeButton::CLargeButton(QWidget* parent) : COwnerDrawButton(parent)
{
    // The faces are rendered at construction, so CurrentImage has an image to hand out before the
    // first paint.
    RenderImages();
}

CLargeButton* CLargeButton::Create(QWidget* parent, int id, const QRect& rect, const QString& text)
{
    auto* button = new CLargeButton(parent);
    button->SetControlId(id);
    button->setGeometry(rect);
    button->setText(text);
    return button;
}

CLargeButton::~CLargeButton() = default;

void CLargeButton::SetBitmaps(const QImage& picture, const QImage& disabledPicture, int reserved,
                              QRgb keyColour)
{
    m_look.picture = picture;
    // A null picture drops the disabled picture too, so the button goes back to a caption in every
    // state.
    m_look.disabledPicture = picture.isNull() ? QImage() : disabledPicture;
    m_reserved = reserved;
    m_look.keyColour = keyColour;
    RenderImages();
    RedrawNow();
}

void CLargeButton::SetFontSize(float points)
{
    m_fontSize = points;
    RenderImages();
    RedrawNow();
}

void CLargeButton::SetFontStyle(int style)
{
    m_fontStyle = style;
    RenderImages();
    RedrawNow();
}

const QImage* CLargeButton::CurrentImage() const
{
    // Disabled takes precedence: a disabled button shows its disabled face even while it is held
    // down.
    if (!isEnabled())
        return &m_disabled;
    return isDown() ? &m_pressed : &m_normal;
}

void CLargeButton::OnTextChanged()
{
    RenderImages();
    RedrawNow();
}

void CLargeButton::OnResized()
{
    RenderImages();
    RedrawNow();
}

void CLargeButton::FreeImages()
{
    m_normal = QImage();
    m_pressed = QImage();
    m_disabled = QImage();
}

void CLargeButton::RenderImages()
{
    FreeImages();
    ++m_renderCount;
    // The classic flag and the language's face are read here only: a change shows at the next rendering.
    m_look.classic = controls::ClassicLayout();
    const QFont font = controls::ControlFont(1, m_fontSize, m_fontStyle);
    const QSize s = size();
    const controls::CaptionCutWatch watch;
    m_normal = controls::RenderLargeButton(m_look, s, text(), ButtonState::Normal, font);
    // The cut flag is read right after the normal face, so m_textCut reports that face only; the
    // pressed and disabled renders come after the reading.
    m_textCut = watch.Cut();
    m_pressed = controls::RenderLargeButton(m_look, s, text(), ButtonState::Pressed, font);
    m_disabled = controls::RenderLargeButton(m_look, s, text(), ButtonState::Disabled, font);
}
