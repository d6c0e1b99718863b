#pragma once
// The big push button of the full-screen pages: a caption or a picture on a raised light-blue
// face. A size, caption or picture change rebuilds its normal, pressed and disabled faces; each
// face is rendered when first shown (or asked for) after that and only copied on later paints, so
// that pages built at start-up render just the faces they show.
#include "shell/ui/COwnerDrawButton.h"
#include "shell/ui/LargeButtonRender.h"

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
    // The largest caption size up to FontSize() at which the caption fits the button whole.
    float FittingFontSize() const;

    // The faces, rendered now if not yet since the last rebuild (null for an empty size).
    const QImage& NormalImage() const { return Face(controls::ButtonState::Normal); }
    const QImage& PressedImage() const { return Face(controls::ButtonState::Pressed); }
    const QImage& DisabledImage() const { return Face(controls::ButtonState::Disabled); }
    // How many times the faces were rebuilt; repaints and state changes never rebuild.
    int RenderCount() const { return m_renderCount; }
    // How many faces were rendered in all.
    int FacesRendered() const { return m_facesRendered; }

  protected:
    const QImage* CurrentImage() const override;
    void OnTextChanged() override;
    void OnResized() override;
    void RenderPendingCaption() const override;

  private:
    // Drops the faces; the look and font they are to have are taken now.
    void RebuildFaces();
    const QImage& Face(controls::ButtonState state) const;

    struct CachedFace {
        QImage image;
        bool rendered = false;
    };
    // Rendered on first need, from const paths (paint, the accessors).
    mutable CachedFace m_faces[3]; // by ButtonState
    QFont m_font;
    float m_fontSize = 18.0f;
    int m_fontStyle = 1;
    controls::LargeButtonLook m_look;
    int m_reserved = 0;
    int m_renderCount = 0;
    mutable int m_facesRendered = 0;
};
