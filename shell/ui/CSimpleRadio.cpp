/*
 * Implements the choice control. Bind and the size rules keep it at least 20 pixels high and wide
 * enough for box and caption. Every size, caption or font change renders all four images at once,
 * enabled or disabled and selected or not, and painting picks one by state. The click hook decides
 * whether a click on a selected choice reaches the page.
 */
#include "shell/ui/CSimpleRadio.h"

#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ControlPainting.h"
#include "shell/ui/SimpleRadioRender.h"

CSimpleRadio::CSimpleRadio(QWidget* parent) : COwnerDrawButton(parent) {}

CSimpleRadio::~CSimpleRadio() = default;

QRect CSimpleRadio::BoundRect(const QRect& rect)
{
    int w = rect.width(), h = rect.height();
    // Worked cases: 60x15 becomes 70x20; 60x30 becomes 80x30 (30 + 50); 100x30 stays.
    if (h < 20) {
        h = 20;
        if (w < 70)
            w = 70;
    } else if (w - h < 50) {
        w = h + 50;
    }
    return QRect(rect.topLeft(), QSize(w, h));
}

std::optional<QSize> CSimpleRadio::CorrectedSize(QSize size)
{
    const int cx = size.width(), cy = size.height();
    // Worked cases: 30x40 becomes 40x40; 15x10 becomes 20x20; 50x10 becomes 50x20.
    if (cy >= 20 && cx >= cy)
        return std::nullopt;
    if (cy >= 20)
        return QSize(cy, cy);
    return QSize(cx < 20 ? 20 : cx, 20);
}

void CSimpleRadio::Bind(const QRect& rect)
{
    // Cleared before placing, so rebinding loses whatever mode the page had set.
    CheckBoxMode = false;
    setGeometry(BoundRect(rect));
    // Renders here even when setGeometry leaves the size as it was.
    RenderImages();
    RedrawNow();
}

void CSimpleRadio::SetCheck(bool selected)
{
    m_selected = selected;
    // No render is needed: the images for both states already exist.
    RedrawNow();
}

void CSimpleRadio::SetFontSize(float points)
{
    m_fontSize = points;
    RenderImages();
    RedrawNow();
}

const QImage& CSimpleRadio::Image(bool enabled, bool selected) const
{
    if (enabled)
        return selected ? m_selectedImage : m_unselectedImage;
    return selected ? m_selectedDisabled : m_unselectedDisabled;
}

const QImage* CSimpleRadio::CurrentImage() const
{
    // Before the first render the unselected image is null, and nothing is drawn.
    if (m_unselectedImage.isNull())
        return nullptr;
    return &Image(isEnabled(), m_selected);
}

void CSimpleRadio::OnTextChanged()
{
    RenderImages();
    RedrawNow();
}

void CSimpleRadio::OnResized()
{
    if (const auto corrected = CorrectedSize(size())) {
        // The corrected size arrives as a new resize, which renders.
        resize(*corrected);
        return;
    }
    RenderImages();
    RedrawNow();
}

bool CSimpleRadio::OnClickedReflect()
{
    // Radio mode swallows a click on a selected choice; check-box mode passes it on so the page
    // can clear it.
    if (m_selected)
        return CheckBoxMode;
    // The choice selects itself before the page hears of the click, so GetCheck is already true in
    // the page's handler.
    m_selected = true;
    RedrawNow();
    return true;
}

void CSimpleRadio::FreeImages()
{
    m_selectedImage = QImage();
    m_unselectedImage = QImage();
    m_selectedDisabled = QImage();
    m_unselectedDisabled = QImage();
}

void CSimpleRadio::RenderImages()
{
    FreeImages();
    ++m_renderCount;
    const QFont font = controls::ControlFont(this, 0, m_fontSize, m_fontStyle);
    const QSize s = size();
    const controls::CaptionCutWatch watch;
    m_unselectedImage = controls::RenderSimpleRadio(s, text(), true, false, font);
    // Only the first rendering is watched, so TextCut speaks of the enabled, unselected image.
    m_textCut = watch.Cut();
    m_selectedImage = controls::RenderSimpleRadio(s, text(), true, true, font);
    m_unselectedDisabled = controls::RenderSimpleRadio(s, text(), false, false, font);
    m_selectedDisabled = controls::RenderSimpleRadio(s, text(), false, true, font);
}
