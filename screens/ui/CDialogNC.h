#pragma once
// A dialog that draws its own frame and caption bar: 6-pixel borders, a 25-pixel caption with a
// gradient and the window title, bright while active and dimmed otherwise. Controls go on
// Client(), whose coordinates are those of the client area. While moving is not allowed the
// dialog keeps its place and size.
#include <QDialog>
#include <QImage>

class CDialogNC : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kBorder = 6;
    static constexpr int kCaption = 25;

    explicit CDialogNC(QWidget* parent = nullptr);
    ~CDialogNC() override;

    QWidget* Client() const { return m_client; }
    // Sizes the window so that its client area is `client`.
    void SetClientSize(QSize client);
    void SetMoveAllowed(bool allowed) { m_moveAllowed = allowed ? 1 : 0; }
    bool MoveAllowed() const { return m_moveAllowed != 0; }
    // Moves the window only while moving is allowed.
    void MoveTo(QPoint topLeft);
    // The frame as drawn (built on demand), for the window's present size, title and activation.
    const QImage& FrameImage();
    bool Active() const { return m_active != 0; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void BuildFrame();

    int m_moveAllowed = 1;
    QImage m_frame;
    int m_active = 0;
    QWidget* m_client = nullptr;
    QPoint m_placed;
    bool m_havePlace = false;
};
