#pragma once
// A small light-blue notice with one line of text, centred over its owner window, that closes
// itself after four seconds, or, for a line the operator must read, at the next key or click they
// give the program (which still goes where it was meant). It takes no input itself. The object is reusable:
// once closed it can be created again with new text. It never draws over a modal box: it moves clear of one,
// or, where no place over its owner is clear, waits hidden until the box has gone and then shows its full
// time.
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class CCommentDlg : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kCloseAfterMs = 4000;

    explicit CCommentDlg(QWidget* parent = nullptr);
    // Sets owner and text and creates the notice at once.
    CCommentDlg(QWidget* anchor, const QString& text, QWidget* parent = nullptr);
    ~CCommentDlg() override;

    // The window the notice is centred on, and the line it shows; set before Create().
    QPointer<QWidget> owner;
    QString text;
    // Places over the owner (in screen coordinates) that the notice leaves visible, such as button
    // captions: the notice moves up or down from the centre as little as that needs.
    QList<QRect> keepClear;
    // Stays up until the operator acknowledges it rather than for the closing delay.
    bool untilAcknowledged = false;

    // Renders the notice, centres it on the owner, shows it above other windows and starts the
    // closing timer. A notice that is up is replaced.
    void Create();
    // Closes the notice now and releases its picture (also what the timer does).
    void Destroy();
    bool IsUp() const { return isVisible(); }
    // Whether the notice waits for a box to go before it shows.
    bool IsHeld() const { return m_held; }

    // The closing delay; 4000 ms unless changed (tests shorten it).
    void SetCloseInterval(int milliseconds) { m_closeAfter = milliseconds; }
    int CloseInterval() const { return m_closeAfter; }
    bool TimerRunning() const { return m_timer.isActive(); }
    const QImage& Picture() const { return m_picture; }

    // Where a notice of `size` goes: centred on `ownerRect` (integer halves).
    static QRect CentredOn(const QRect& ownerRect, QSize size);
    // Centred on `ownerRect`, or moved up or down the least that clears every rectangle of
    // `keepClear` while it stays within the owner; centred when no place does.
    static QRect PlacedOn(const QRect& ownerRect, QSize size, const QList<QRect>& keepClear);
    // The modal boxes on the screen now (visible windows that hold their owner or the program), in
    // screen coordinates.
    static QList<QRect> ModalBoxes();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Shows the rendered notice where it leaves every box clear, or holds it while none is.
    void Place();
    // A box came or went: every notice up or held places itself again.
    static void BoxesChanged();
    // The operator pressed a key or a button of the pointer: notices waiting for that close.
    static void Acknowledged();

    QImage m_picture;
    bool m_held = false;
    QTimer m_timer;
    int m_closeAfter = kCloseAfterMs;
    // Since when the notice is on the screen: a key pressed as it comes up was not meant for it.
    QElapsedTimer m_shown;
};
