#include "shell/ui/WindowFrame.h"

#include <QEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace controls
{
namespace
{

QSize ClientSize(QSize size, SizeOf of, const QMargins& frame, const QRect& area)
{
    const QSize client = of == SizeOf::Frame ? size.shrunkBy(frame) : size;
    return client.boundedTo(area.size().shrunkBy(frame));
}

void Fit(QWidget& w, QSize size, SizeOf of, const QRect& area, const QMargins& frame)
{
    w.resize(ClientSize(size, of, frame, area));
    const QSize outer = w.size().grownBy(frame);
    QPoint at(area.left() + (area.width() - outer.width()) / 2,
              area.top() + (area.height() - outer.height()) / 2);
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    // A top-level window's move places its frame.
    w.move(at);
}

// Waits for the first frame the window manager reports for a shown window and corrects the size
// and place that were based on a guessed frame; then goes. The window stays where it was put
// (a cascade may have moved it), unless its frame left the area.
class FrameWatch : public QObject
{
  public:
    FrameWatch(QWidget& w, QSize size, SizeOf of, const QRect& area, const QMargins& guess)
        : QObject(&w), m_window(&w), m_size(size), m_of(of), m_area(area), m_guess(guess)
    {
        // Goes with the window at the latest; no timer of its own, so that nothing of it runs
        // after the window is gone (the code may live in a plug-in that is unloaded then).
        w.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            m_window->isVisible() && m_window->windowHandle()) {
            const QMargins real = m_window->windowHandle()->frameMargins();
            if (!real.isNull()) {
                m_window->removeEventFilter(this);
                if (real != m_guess)
                    QTimer::singleShot(0, m_window, [w = m_window, size = m_size, of = m_of, area = m_area] {
                        if (w && w->windowHandle())
                            Correct(*w, size, of, area, w->windowHandle()->frameMargins());
                    });
                deleteLater();
            }
        }
        return false;
    }

  private:
    static void Correct(QWidget& w, QSize size, SizeOf of, const QRect& area, const QMargins& frame)
    {
        if (of == SizeOf::Frame || !area.contains(w.frameGeometry()))
            w.resize(ClientSize(size, of, frame, area));
        const QRect outer = w.frameGeometry();
        if (area.contains(outer))
            return;
        QPoint at = outer.topLeft();
        at.setX(std::max(std::min(at.x(), area.right() + 1 - outer.width()), area.left()));
        at.setY(std::max(std::min(at.y(), area.bottom() + 1 - outer.height()), area.top()));
        w.move(at);
    }

    QPointer<QWidget> m_window;
    QSize m_size;
    SizeOf m_of;
    QRect m_area;
    QMargins m_guess;
};

} // namespace

QMargins FrameOf(const QWidget& w)
{
    if (w.windowHandle() && w.isVisible()) {
        const QMargins known = w.windowHandle()->frameMargins();
        if (!known.isNull())
            return known;
    }
    const int caption = w.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QMargins(4, caption + 4, 4, 4);
}

void PlaceCentred(QWidget& w, QSize size, const QRect& area, SizeOf of)
{
    const QMargins frame = FrameOf(w);
    Fit(w, size, of, area, frame);
    if (!w.isVisible())
        new FrameWatch(w, size, of, area, frame);
}

} // namespace controls
