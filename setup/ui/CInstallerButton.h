#pragma once
// The installer's push button: one look (the light gradient face with a bold 12-point caption),
// three faces rendered when the size or caption changes, and a click that reaches the dialog
// like a standard push button's. The faces are those of the operating program's gradient look.
#include "shell/ui/COwnerDrawButton.h"

#include <QImage>

namespace torvo::setup
{

class CInstallerButton : public COwnerDrawButton
{
    Q_OBJECT
  public:
    static constexpr float kCaptionPoints = 12.0f;

    explicit CInstallerButton(QWidget* parent = nullptr);
    ~CInstallerButton() override;

    // The cached faces: null before the first rendering and while the button has no size.
    const QImage& NormalImage() const { return m_normal; }
    const QImage& PressedImage() const { return m_pressed; }
    const QImage& DisabledImage() const { return m_disabled; }

  protected:
    const QImage* CurrentImage() const override;
    void OnTextChanged() override;
    void OnResized() override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void RenderBitmaps();

    QImage m_normal;
    QImage m_pressed;
    QImage m_disabled;
};

} // namespace torvo::setup
