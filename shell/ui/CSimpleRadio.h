#pragma once
// The choice control of the option pages: a white square box with a filled mark when selected and
// a caption to its right, white on black. In radio mode a click selects it and reaches the page,
// and a click on a selected choice does nothing; in check-box mode a click on a selected choice
// also reaches the page, which then clears it with SetCheck(false). The control keeps its own
// selected state; SetCheck never notifies the page.
#include "shell/ui/COwnerDrawButton.h"

#include <QRect>
#include <optional>

class CSimpleRadio : public COwnerDrawButton
{
    Q_OBJECT
  public:
    explicit CSimpleRadio(QWidget* parent = nullptr);
    ~CSimpleRadio() override;

    // 0 radio mode, 1 check-box mode. Bind() clears it, so a page sets it after binding.
    bool CheckBoxMode = false;

    // Places the control at a page's layout rectangle, grown to the smallest size a choice needs,
    // clears CheckBoxMode and renders.
    void Bind(const QRect& rect);

    void SetCheck(bool selected);
    bool GetCheck() const { return m_selected; }
    void SetFontSize(float points);

    const QImage& Image(bool enabled, bool selected) const;
    int RenderCount() const { return m_renderCount; }

    // The rectangle a layout rectangle becomes when bound: at least 20 high; then at least 70 wide,
    // or, when already high enough, at least 50 wider than high.
    static QRect BoundRect(const QRect& rect);
    // The size a resize to `size` is corrected to, or none when it may stay: at least 20 high and
    // at least as wide as high.
    static std::optional<QSize> CorrectedSize(QSize size);

  protected:
    const QImage* CurrentImage() const override;
    void OnTextChanged() override;
    void OnResized() override;
    bool OnClickedReflect() override;

  private:
    void RenderImages();
    void FreeImages();

    QImage m_selectedImage;
    QImage m_unselectedImage;
    QImage m_selectedDisabled;
    QImage m_unselectedDisabled;
    float m_fontSize = 12.0f;
    int m_fontStyle = 1;
    bool m_selected = false;
    int m_renderCount = 0;
};
