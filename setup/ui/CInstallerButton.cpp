#include "setup/ui/CInstallerButton.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/SmallButtonRender.h"

namespace torvo::setup
{

using controls::ButtonState;

CInstallerButton::CInstallerButton(QWidget* parent) : COwnerDrawButton(parent)
{
    RenderBitmaps();
}

CInstallerButton::~CInstallerButton() = default;

const QImage* CInstallerButton::CurrentImage() const
{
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

void CInstallerButton::RenderBitmaps()
{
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
