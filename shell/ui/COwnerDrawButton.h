#pragma once
// Base of the owner-drawn buttons: a caption, a control identifier, the pushed ("down") state of
// the mouse or space bar, and a paint that copies one cached picture. The buttons render their
// pictures when their size or caption changes or, at the latest, on the first paint that shows them.
#include <QImage>
#include <QString>
#include <QWidget>

class COwnerDrawButton : public QWidget
{
    Q_OBJECT
  public:
    explicit COwnerDrawButton(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Always counts as a caption change, so the same caption again rebuilds the pictures.
    void setText(const QString& text);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    // Pushed: the left button (or space) went down on the button and the pointer is still over it.
    bool isDown() const { return m_down; }
    // The last rendering could not show the caption whole.
    bool TextCut() const
    {
        RenderPendingCaption();
        return m_textCut;
    }

  signals:
    // The button's click, as far as the button lets it reach its parent.
    void clicked();

  protected:
    // The picture for the present state; null draws nothing.
    virtual const QImage* CurrentImage() const = 0;
    // Caption or size changed: rebuild the pictures.
    virtual void OnTextChanged() {}
    virtual void OnResized() {}
    // The pushed or enabled state changed (what a new draw of the button would show).
    virtual void OnStateChanged() {}
    // Before the button handles a left press or release of its own.
    virtual void OnMouseDown() {}
    // A press (mouse or space) begins.
    virtual void OnPushStarted() {}
    virtual void OnMouseUp() {}
    // The button was clicked; true lets the click reach the parent (clicked()).
    virtual bool OnClickedReflect() { return true; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Redraws now.
    void RedrawNow();
    // A click, as a completed press gives it.
    void Click();
    // A button that renders its caption only when first shown renders it here, for TextCut().
    virtual void RenderPendingCaption() const {}

    mutable bool m_textCut = false; // set by the rendering, which may happen on a const path

  private:
    void SetDown(bool down);

    QString m_text;
    int m_id = 0;
    bool m_down = false;
    bool m_mouseTracking = false;
    bool m_spaceDown = false;
};
