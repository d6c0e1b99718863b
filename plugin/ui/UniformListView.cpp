/*
 * Implements a one-column item view in which every row is as tall as the first, so every position
 * is computed: a row's top is its number times m_rowHeight minus the vertical scroll bar's value.
 * updateGeometries measures the first row through the delegate and sizes the scroll bar from row
 * count times height. Painting, hit tests, selection and cursor moves all read that height and
 * offset. m_rowHeight starts at 1 and keeps its last value when the list empties, so dividing by
 * it is always defined.
 */
#include "plugin/ui/UniformListView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

UniformListView::UniformListView(QWidget* parent) : QAbstractItemView(parent)
{
    // Rows always span the viewport width, and horizontalOffset is always 0.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int UniformListView::Rows() const
{
    // Without a model there are zero rows, so callers need no separate model check.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

int UniformListView::RowAt(int y) const
{
    // Example: height 20, offset 100, y 35 gives row 6.
    const int row = (y + verticalOffset()) / m_rowHeight;
    // Division truncates toward zero, so a point just above the content (y + offset = -1) would
    // give row 0; the sign test turns it into -1.
    return y + verticalOffset() >= 0 && row < Rows() ? row : -1;
}

int UniformListView::RowsPerPage() const
{
    // At least one, so a page move still moves in a viewport shorter than a row.
    return std::max(1, viewport()->height() / m_rowHeight);
}

QRect UniformListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    // Example: row 10, height 20, offset 150 gives a top of 50 in the viewport.
    return QRect(0, index.row() * m_rowHeight - verticalOffset(), viewport()->width(), m_rowHeight);
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // Scroll values are content pixels; QScrollBar::setValue clamps to the range, so results below
    // 0 or past the end land at the ends.
    const int top = index.row() * m_rowHeight;
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(top + m_rowHeight - height);
        break;
    case PositionAtCenter:
        // Example: viewport 200, row height 20, top 400 gives 400 - 90 = 310.
        bar->setValue(top - (height - m_rowHeight) / 2);
        break;
    case EnsureVisible:
        // Scrolls only when the row is cut off: one above the view is aligned to the top, one
        // below it to the bottom.
        if (top < bar->value())
            bar->setValue(top);
        else if (top + m_rowHeight > bar->value() + height)
            bar->setValue(top + m_rowHeight - height);
        break;
    }
}

QModelIndex UniformListView::indexAt(const QPoint& point) const
{
    const int row = RowAt(point.y());
    return row >= 0 && model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = Rows();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row, MoveDown and MoveNext give row 0, and MoveUp is clamped to 0.
    const int row = current.isValid() ? current.row() : -1;
    int next = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        next = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - RowsPerPage();
        break;
    case MovePageDown:
        next = row + RowsPerPage();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = rows - 1;
        break;
    case MoveLeft:
    // One column: left and right keep the row.
    case MoveRight:
        break;
    }
    // Example: row 3 with ten rows per page and MovePageUp gives -7, clamped to 0.
    return model()->index(std::clamp(next, 0, rows - 1), 0, rootIndex());
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags)
{
    const QRect r = rect.normalized();
    // The rectangle is in viewport coordinates; adding the offset turns its edges into content
    // rows, clamped to the list.
    const int first = std::max(0, (r.top() + verticalOffset()) / m_rowHeight);
    const int last = std::min(Rows() - 1, (r.bottom() + verticalOffset()) / m_rowHeight);
    // An empty selection is still passed with the flags, so a Clear flag still clears.
    if (!model() || first > last) {
        selectionModel()->select(QItemSelection(), flags);
        return;
    }
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())), flags);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        // Ranges under another parent have no place in this view.
        if (range.parent() != rootIndex())
            continue;
        const QRect rows(0, range.top() * m_rowHeight - verticalOffset(), shown.width(),
                         range.height() * m_rowHeight);
        // Only the visible part of each range counts.
        region += rows & shown;
    }
    return region;
}

void UniformListView::updateGeometries()
{
    // Only the first row is measured; an empty list keeps the last height.
    if (model() && Rows() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // At least 1, so no later division by the height can be by zero.
        m_rowHeight =
            std::max(1, itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height());
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setSingleStep(m_rowHeight);
    bar->setPageStep(viewport()->height());
    // Row count times height is computed in 64 bits, then clamped into the int range the scroll
    // bar takes.
    const qint64 content = qint64(Rows()) * m_rowHeight;
    // Zero when all rows fit, so the bar cannot scroll.
    bar->setRange(0, int(std::clamp<qint64>(content - viewport()->height(), 0, INT_MAX)));
    QAbstractItemView::updateGeometries();
}

void UniformListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int rows = Rows();
    if (rows == 0)
        return;
    const QRect area = event->rect();
    // Only the rows that meet the exposed rectangle are painted.
    const int first = std::max(0, (area.top() + verticalOffset()) / m_rowHeight);
    const int last = std::min(rows - 1, (area.bottom() + verticalOffset()) / m_rowHeight);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // Clears the bits set from the view's option, so each row sets only its own.
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        // The focus frame goes to the current row only while the view has focus.
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
}
