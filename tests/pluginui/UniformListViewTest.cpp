// The point list's view over a model as long as the largest archive: keys, clicks and scrolling
// reach every row by its number.
#include "ui/ControlsTestSupport.h"

#include "plugin/ui/UniformListView.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QTest>

namespace
{

// Flat model whose rows are only a count and a "row N" text, so over a million rows cost no
// storage.
class NumberedRows : public QAbstractListModel
{
  public:
    explicit NumberedRows(int rows) : m_rows(rows) {}
    // A valid parent has no children: the model is a plain list.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("row %1").arg(index.row())) : QVariant();
    }

  private:
    int m_rows;
};

bool Shown(const UniformListView& view, int row)
{
    // Requires the row's whole rectangle inside the viewport, not just part of it.
    return view.viewport()->rect().contains(view.visualRect(view.model()->index(row, 0)));
}

TEST(UniformListView, KeysClicksAndScrollingReachEveryRow)
{
    controls_test::EnsureApp();
    NumberedRows rows(1280000);
    UniformListView view;
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setModel(&rows);
    view.resize(400, 195);
    view.show();
    view.setFocus();
    QCoreApplication::processEvents();
    // Row height is the gap between the tops of rows 0 and 1, and perPage is how many whole rows
    // the viewport holds: 190 pixels of 19-pixel rows give 10.
    const int height = view.visualRect(rows.index(1, 0)).top() - view.visualRect(rows.index(0, 0)).top();
    ASSERT_GT(height, 0);
    const int perPage = view.viewport()->height() / height;

    view.setCurrentIndex(rows.index(0, 0));
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 1},      {Qt::Key_PageDown, 1 + perPage},
                 {Qt::Key_End, 1279999}, {Qt::Key_Up, 1279998},
                 {Qt::Key_Home, 0},      {Qt::Key_Up, 0}};
    for (const auto& s : steps) {
        QTest::keyClick(&view, s.key);
        EXPECT_EQ(view.currentIndex().row(), s.row) << s.key;
        EXPECT_TRUE(Shown(view, s.row)) << s.key;
        EXPECT_TRUE(view.selectionModel()->isSelected(view.currentIndex())) << s.key;
    }

    // Far down the list, a click picks the row under the pointer.
    view.scrollTo(rows.index(1000000, 0), QAbstractItemView::PositionAtTop);
    EXPECT_TRUE(Shown(view, 1000000));
    const QRect third = view.visualRect(rows.index(1000002, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(view.currentIndex().row(), 1000002);
    EXPECT_EQ(view.indexAt(third.center()).row(), 1000002);
    // The bar reaches the last row exactly.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(Shown(view, 1279999));
    EXPECT_FALSE(view.indexAt(view.visualRect(rows.index(1279999, 0)).bottomLeft() + QPoint(0, 1)).isValid());
}

} // namespace
