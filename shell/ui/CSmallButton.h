#pragma once
// The general-purpose owner-drawn button of dialogs and panels: caption, icon, or icon above
// caption, in a flat look or the classic panel's gradient look. It can be latched (drawn pressed
// until released in code) and can auto-repeat while held.
//
// A click that reaches the parent, and each repeat tick, is one clicked(); nothing else says it.
// The other notices come through Message(code, wParam, lParam), synchronously:
//  - controls::WM_REPEAT_END: a running repeat stopped because the button was drawn unpressed or
//    disabled;
//  - controls::WM_BUTTON_RELEASED: a left press that began on the button ended while no repeat ran.
// With a repeat interval, a short click (released before the first tick) reaches the parent once
// and a hold gives one clicked() per elapsed interval and no click at the release.
#include "shell/ui/COwnerDrawButton.h"
#include "shell/ui/SmallButtonRender.h"

#include <QTimer>
#include <cstdint>

namespace torvo
{

class CSmallButton : public COwnerDrawButton
{
    Q_OBJECT
  public:
    explicit CSmallButton(QWidget* parent = nullptr);
    ~CSmallButton() override;

    // Shows `icon` (placed by width x height; drawn at 32 x 32, or 64 x 64 with `largeIcon`);
    // a null icon shows the caption only. The button keeps its own (shared) copy.
    void SetImage(const QImage& icon, int width, int height, bool largeIcon);
    void SetFontSize(float points);
    float FontSize() const { return m_fontSize; }
    // The largest caption size up to FontSize() at which the caption fits the button whole.
    float FittingFontSize() const;
    // 0 to 2; anything else, or the present style, changes nothing.
    void SetPressedStyle(int style);
    // While set, the enabled button is drawn pressed. No rendering.
    void SetLatched(bool latched);
    bool IsLatched() const { return m_latched; }
    // Milliseconds between repeat ticks while held; 0 (or negative) for none.
    void SetRepeatInterval(int milliseconds);
    int RepeatInterval() const { return m_interval; }
    bool IsRepeating() const { return m_repeat.isActive(); }

    const QImage& NormalImage() const { return m_normal; }
    const QImage& PressedImage() const { return m_pressed; }
    const QImage& DisabledImage() const { return m_disabled; }
    int RenderCount() const { return m_renderCount; }

  signals:
    void Message(uint32_t code, quintptr wParam, qintptr lParam);

  protected:
    const QImage* CurrentImage() const override;
    void OnTextChanged() override;
    void OnResized() override;
    void OnStateChanged() override;
    void OnMouseDown() override;
    void OnPushStarted() override;
    void OnMouseUp() override;
    bool OnClickedReflect() override;
    void showEvent(QShowEvent* event) override;

  private:
    void RenderBitmaps();
    void FreeImages();
    // What drawing the button in its present state implies for the repeat timer.
    void UpdateRepeat();
    void StopRepeatWithNotice();
    void OnRepeatTick();
    void Send(uint32_t code, quintptr wParam, qintptr lParam);
    bool DrawnPressed() const;

    QImage m_normal;
    QImage m_pressed;
    QImage m_disabled;
    bool m_latched = false;
    float m_fontSize = 8.0f;
    int m_fontStyle = 1;
    controls::SmallButtonLook m_look;
    int m_interval = 0;
    QTimer m_repeat;
    int m_ticksThisPress = 0;
    bool m_mouseDown = false;
    int m_renderCount = 0;
};

} // namespace torvo
