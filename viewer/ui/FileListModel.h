#pragma once
// The rows of the viewer's file list: one CFileItem per listed file, in three columns (name, type,
// date). The list fills it from a listing, applies the recognition worker's results and sorts it.
#include "viewer/FileListSort.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <vector>

struct CFileItem {
    int id = 0;          // position in the listing, so that late results find their row
    QString path;        // full path of a PC file; the bare name of an instrument file
    QString displayName; // column 0
    QString typeText;    // the type's description, text 14 until recognised; sorted on
    QString typeColumn;  // column 1: the type text, the comment in parentheses, or Word's name
    QString comment;
    int type = -1;
    int slot = -1;
    bool word = false;
    bool recognised = false;
    qint64 lastWrite = 0; // ms since the epoch, UTC, shown in column 2; 0 for instrument files
};

class FileListModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit FileListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeadings(const QStringList& headings);
    // The arrow pictures of the headings (the sort column's only).
    void SetArrows(const torvo::viewer::SortArrows& arrows, const QIcon& up, const QIcon& down);
    // The icons: not yet recognised, Word document, and one per plug-in slot.
    void SetIcons(const QIcon& unrecognised, const QIcon& word, const std::vector<QIcon>& perSlot);

    void SetItems(std::vector<CFileItem> items);
    void Clear() { SetItems({}); }
    const std::vector<CFileItem>& Items() const { return m_items; }
    const CFileItem& Item(int row) const { return m_items[static_cast<size_t>(row)]; }
    CFileItem& Item(int row) { return m_items[static_cast<size_t>(row)]; }
    // The row of the item with listing position `id`, or -1; quickest while the rows keep listing order.
    int RowOfId(int id) const;
    void RowsChanged(int first, int last);
    // Removes the given rows (any order).
    void RemoveRows(std::vector<int> rows);

    // Numeric, case-insensitive order; ties by name (by date the newest or oldest first).
    void Sort(torvo::viewer::SortMode mode, bool instrument);
    // The order of two names: without regard to case, runs of digits by their value ("rec2"
    // before "rec10"), letters in the order of the user's locale.
    static int Collate(const QString& a, const QString& b);
    // Column 2's text of a last-write time, in local time: "dd/mm/yyyy  hh:mm"; empty for 0.
    static QString DateText(qint64 lastWrite);

  private:
    std::vector<CFileItem> m_items;
    QStringList m_headings;
    QIcon m_arrows[3];
    QIcon m_unrecognised, m_word;
    std::vector<QIcon> m_slotIcons;
};
