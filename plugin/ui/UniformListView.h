#pragma once
// A one-column list whose rows all have the height of the first: a row's place is its number
// times that height, so the view keeps nothing per row. A list view that lays out every row keeps
// positions for each, tens of megabytes for an archive of 1.28 million points.
#include <QAbstractItemView>

class UniformListView : public QAbstractItemView
{
    Q_OBJECT
  public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int Rows() const;
    // The row at viewport height `y`, or -1 past the last row.
    int RowAt(int y) const;
    int RowsPerPage() const;

    int m_rowHeight = 1;
};
