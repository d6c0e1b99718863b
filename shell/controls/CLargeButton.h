#pragma once
// The big push button of the full-screen pages: a caption or a picture on a raised light-blue
// face. Its normal, pressed and disabled faces are rendered once per size, caption or picture
// change and only copied on paint.
#include "shell/controls/COwnerDrawButton.h"
#include "shell/controls/LargeButtonRender.h"

class CLargeButton : public COwnerDrawButton
{
    Q_OBJECT
  public:
    explicit CLargeButton(QWidget* parent = nullptr);
    // A caption button with its control id at `rect` of `parent`, as the pages lay them out.
    static CLargeButton* Create(QWidget* parent, int id, const QRect& rect, const QString& text);
    ~CLargeButton() override;

    // Shows `picture` (its `keyColour` pixels transparent) in place of the caption, and
    // `disabledPicture` embossed while disabled. The button keeps its own (shared) copies.
    // A null picture turns it back into a caption button. `reserved` is kept and not used.
    void SetBitmaps(const QImage& picture, const QImage& disabledPicture, int reserved, QRgb keyColour);

    void SetFontSize(float points);
    void SetFontStyle(int style);
    float FontSize() const { return m_fontSize; }

    // The cached faces (null before the first rendering and for an empty size).
    const QImage& NormalImage() const { return m_normal; }
    const QImage& PressedImage() const { return m_pressed; }
    const QImage& DisabledImage() const { return m_disabled; }
    // How many times the faces were rendered; repaints never render.
    int RenderCount() const { return m_renderCount; }

  protected:
    const QImage* CurrentImage() const override;
    void OnTextChanged() override;
    void OnResized() override;

  private:
    void RenderImages();
    void FreeImages();

    QImage m_normal;
    QImage m_pressed;
    QImage m_disabled;
    float m_fontSize = 18.0f;
    int m_fontStyle = 1;
    controls::LargeButtonLook m_look;
    int m_reserved = 0;
    int m_renderCount = 0;
};
