/*
 * Implements the large button's face cache on top of the owner-drawn base. Each setter stores its
 * value, calls RebuildFaces to drop all three faces and take the current classic flag and font,
 * then repaints. Face() renders a face lazily, at most once per rebuild, from const paths: paint
 * through CurrentImage, the image accessors, and TextCut through RenderPendingCaption. Only
 * rendering the normal face records whether the caption was cut.
 */
#include "shell/ui/CLargeButton.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"

using controls::ButtonState;

CLargeButton::CLargeButton(QWidget* parent) : COwnerDrawButton(parent)
{
    RebuildFaces();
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
    // A disabled picture is kept only alongside a picture; a null picture clears both, which turns
    // the button back into a caption button.
    m_look.disabledPicture = picture.isNull() ? QImage() : disabledPicture;
    m_reserved = reserved;
    m_look.keyColour = keyColour;
    RebuildFaces();
    RedrawNow();
}

void CLargeButton::SetFontSize(float points)
{
    m_fontSize = points;
    RebuildFaces();
    RedrawNow();
}

float CLargeButton::FittingFontSize() const
{
    if (!m_look.picture.isNull())
        return m_fontSize; // a picture button shows no caption
    // The caption is fitted into the width less 12 pixels, so a 200-wide button fits it to 188.
    return float(
        controls::FittedSize(controls::ControlFont(this, 1, m_fontSize, m_fontStyle), text(), width() - 12));
}

void CLargeButton::SetFontStyle(int style)
{
    m_fontStyle = style;
    RebuildFaces();
    RedrawNow();
}

const QImage* CLargeButton::CurrentImage() const
{
    // Disabled is checked first, so a disabled button that is still down shows its disabled face.
    if (!isEnabled())
        return &Face(ButtonState::Disabled);
    return &Face(isDown() ? ButtonState::Pressed : ButtonState::Normal);
}

void CLargeButton::OnTextChanged()
{
    RebuildFaces();
    RedrawNow();
}

void CLargeButton::OnResized()
{
    RebuildFaces();
    RedrawNow();
}

void CLargeButton::RebuildFaces()
{
    for (CachedFace& face : m_faces)
        face = {};
    ++m_renderCount;
    // The classic flag and the language's face are read here only: a change shows at the next rebuild.
    m_look.classic = controls::EnvironmentOf(this).ClassicLayout();
    m_font = controls::ControlFont(this, 1, m_fontSize, m_fontStyle);
}

const QImage& CLargeButton::Face(ButtonState state) const
{
    // One slot per ButtonState, indexed by the state's value; a slot stays rendered until the next
    // RebuildFaces clears it.
    CachedFace& face = m_faces[static_cast<int>(state)];
    if (!face.rendered) {
        // The watch covers only this render, and only the normal face stores its result, so
        // TextCut always speaks of the normal face.
        const controls::CaptionCutWatch watch;
        face.image = controls::RenderLargeButton(m_look, size(), text(), state, m_font);
        face.rendered = true;
        ++m_facesRendered;
        if (state == ButtonState::Normal)
            m_textCut = watch.Cut();
    }
    return face.image;
}

void CLargeButton::RenderPendingCaption() const
{
    // Renders the normal face if it is pending, so that m_textCut is current; the image itself is
    // not needed here.
    Face(ButtonState::Normal);
}
