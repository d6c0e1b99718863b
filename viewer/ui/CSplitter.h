#pragma once
// The thin vertical bar between the viewer's folder tree and its file list. Dragging it moves the
// border between the two panes (each keeps a minimum width); when the main window changes size the
// panes keep their share of the width. The bar and the panes are siblings in one parent.
#include "viewer/SplitterLayout.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CSplitter : public QWidget
{
    Q_OBJECT
  public:
    // Control id of the bar in the main window.
    static constexpr int kControlId = 1002;

    explicit CSplitter(QWidget* parent = nullptr);
    ~CSplitter() override;

    // Remembers both panes and places the bar in the gap between them.
    void AttachPanes(QWidget* left, QWidget* right);
    // Lays panes and bar out over the parent so that the left pane keeps its share of the width;
    // the main window calls it on every size change while it is not minimised.
    void Relayout();

    bool IsDragging() const { return m_dragging; }
    // Whether the bar draws itself; off while it is dragged, so the gap shows the parent.
    bool IsBarShown() const { return m_barShown; }
    QWidget* LeftPane() const { return m_left; }
    QWidget* RightPane() const { return m_right; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void MoveBar(int x);
    void EndDrag();
    void PlaceBar();
    void SetBarShown(bool shown);

    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
    QPoint m_pressPoint;
    bool m_dragging = false;
    bool m_moveGuard = false;
    bool m_barShown = true;
    QRect m_barAtPress;
};
