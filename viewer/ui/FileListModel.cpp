/*
 * Holds the file list's rows and serves them to a view in three columns, with the icon chosen by
 * Word flag, recognition and slot. Collate gives the natural, locale-aware name order that Sort
 * uses. Sort reorders the rows through an index permutation and remaps the persistent indexes, so
 * selections follow their files. RowOfId finds a row again by listing position, and RemoveRows
 * takes out runs of rows from the end.
 */
#include "viewer/ui/FileListModel.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

using torvo::viewer::SortMode;

namespace
{

bool IsDigit(QChar c)
{
    // Only ASCII digits start a number, so digits of other scripts collate as letters.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The collation of the user's locale, without regard to case; English where the locale is plain C,
// which would order by code point.
const QCollator& LetterOrder()
{
    // Built once on first use, so the locale at that moment fixes the order for the rest of the
    // run.
    static const QCollator order = [] {
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return order;
}

} // namespace

// Example with "rec02" against "rec10": the letter runs "rec" tie, then the digit runs shed their
// leading zero to "2" and "10". The lengths are 1 and 2, so the result is -1.
int FileListModel::Collate(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Runs of digits compare by value: leading zeros aside, the longer run is larger.
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            qsizetype si = i, sj = j;
            // The zero skip stops one short of the run's end, so "000" keeps a single "0" and ties
            // with "0".
            while (si + 1 < ei && a[si] == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0'))
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // With equal lengths the digits compare from the left. "007" and "7" tie here and the
            // scan goes on past them.
            for (; si < ei; ++si, ++sj)
                if (a[si] != b[sj])
                    return a[si] < b[sj] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Between the numbers, the letters in the order of the locale: "ä" beside "a", not after "z".
        qsizetype ei = i, ej = j;
        while (ei < a.size() && !IsDigit(a[ei]))
            ++ei;
        while (ej < b.size() && !IsDigit(b[ej]))
            ++ej;
        // Each letter run ends at its next digit or at the string's end. A nonzero collator result
        // is reduced to -1 or 1.
        if (const int c = LetterOrder().compare(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j)))
            return c < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    // One side ran out while the other still has text; the longer one sorts later, so "rec" comes
    // before "rec1".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

QString FileListModel::DateText(qint64 lastWrite)
{
    if (lastWrite == 0)
        return {};
    // lastWrite is in milliseconds; the division drops the fraction before localtime_r converts to
    // local time.
    const time_t seconds = static_cast<time_t>(lastWrite / 1000);
    tm local{};
    if (!::localtime_r(&seconds, &local))
        return {};
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets. The day and month come first,
    // with two spaces before the time.
    const int n = std::snprintf(text, sizeof text, "%02d/%02d/%d  %02d:%02d", local.tm_mday, local.tm_mon + 1,
                                local.tm_year + 1900, local.tm_hour, local.tm_min);
    return QString::fromLatin1(text, n);
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, and any valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the end gives an empty value instead of reading outside m_items.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CFileItem& item = Item(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return item.displayName;
        case 1:
            return item.typeColumn;
        default:
            // Made when the row is shown: a listing of a large folder formats none of it.
            return DateText(item.lastWrite);
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (item.word)
            return m_word;
        // The Word flag wins over recognition. A slot with no icon in m_slotIcons shows the same
        // icon as an unrecognised file.
        if (item.recognised && item.slot >= 0 && item.slot < static_cast<int>(m_slotIcons.size()))
            return m_slotIcons[static_cast<size_t>(item.slot)];
        return m_unrecognised;
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Headings past the end of the list given to SetHeadings fall back to the base class's answer.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headings.size())
        return m_headings[section];
    if (orientation == Qt::Horizontal && role == Qt::DecorationRole && section >= 0 && section < 3 &&
        !m_arrows[section].isNull())
        return m_arrows[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void FileListModel::SetHeadings(const QStringList& headings)
{
    m_headings = headings;
    // Columns 0 to 2 are signalled whatever the number of headings given.
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void FileListModel::SetArrows(const torvo::viewer::SortArrows& arrows, const QIcon& up, const QIcon& down)
{
    using torvo::viewer::SortArrow;
    const SortArrow each[3] = {arrows.name, arrows.type, arrows.date};
    for (int i = 0; i < 3; ++i)
        m_arrows[i] = each[i] == SortArrow::Up ? up : each[i] == SortArrow::Down ? down : QIcon();
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void FileListModel::SetIcons(const QIcon& unrecognised, const QIcon& word, const std::vector<QIcon>& perSlot)
{
    m_unrecognised = unrecognised;
    m_word = word;
    // Emits no change signal, so rows already drawn are not told of the new icons.
    m_slotIcons = perSlot;
}

void FileListModel::SetItems(std::vector<CFileItem> items)
{
    // A full reset drops every persistent index and selection that referred to the old rows.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int FileListModel::RowOfId(int id) const
{
    // The binary search only holds while ids ascend with the rows, as in listing order. After a
    // sort, a miss here is not final.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), id,
                                     [](const CFileItem& item, int value) { return item.id < value; });
    if (it != m_items.end() && it->id == id)
        return static_cast<int>(it - m_items.begin());
    // Sorted rows are no longer in listing order.
    for (size_t row = 0; row < m_items.size(); ++row)
        if (m_items[row].id == id)
            return static_cast<int>(row);
    return -1;
}

void FileListModel::RowsChanged(int first, int last)
{
    emit dataChanged(index(first, 0), index(last, 2));
}

void FileListModel::RemoveRows(std::vector<int> rows)
{
    // Sorting and deduplicating lets each run be found by stepping back one row at a time. For
    // example, {5,2,3,3} becomes {2,3,5}: row 5 is removed alone, then rows 2 to 3 as one run.
    // Working from the end keeps the lower row numbers valid.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the end, one run of neighbouring rows at a time.
    while (!rows.empty()) {
        const int last = rows.back();
        int first = last;
        rows.pop_back();
        while (!rows.empty() && rows.back() == first - 1) {
            first = rows.back();
            rows.pop_back();
        }
        beginRemoveRows({}, first, last);
        m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
        endRemoveRows();
    }
}

void FileListModel::Sort(SortMode mode, bool instrument)
{
    const size_t n = m_items.size();
    // The instrument has no dates: its date orders sort by name.
    if (instrument && (mode == SortMode::DateUp || mode == SortMode::DateDown))
        mode = mode == SortMode::DateUp ? SortMode::NameUp : SortMode::NameDown;
    const bool down = torvo::viewer::Descending(mode);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting an index permutation leaves m_items untouched until the persistent indexes have been
    // mapped.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        int c = 0;
        if (mode == SortMode::TypeUp || mode == SortMode::TypeDown)
            c = Collate(m_items[a].typeText, m_items[b].typeText);
        else if (mode == SortMode::DateUp || mode == SortMode::DateDown)
            c = m_items[a].lastWrite < m_items[b].lastWrite ? -1
                                                            : m_items[a].lastWrite > m_items[b].lastWrite;
        if (c == 0)
            c = Collate(m_items[a].displayName, m_items[b].displayName);
        if (c == 0) // names that differ only in case keep one order
            c = m_items[a].displayName.compare(m_items[b].displayName);
        return down ? c > 0 : c < 0;
    });

    // Views must be told before any row moves. Between this and layoutChanged, the persistent
    // indexes are carried to their new rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(n);
    // Inverts the permutation: order[to] is the old row placed at position to, so newRow maps each
    // old row to its new one. For example, order {2,0,1} gives newRow {1,2,0}.
    for (size_t to = 0; to < n; ++to)
        newRow[order[to]] = static_cast<int>(to);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << index(newRow[static_cast<size_t>(i.row())], i.column());
    std::vector<CFileItem> sorted;
    sorted.reserve(n);
    for (size_t from : order)
        sorted.push_back(std::move(m_items[from]));
    m_items = std::move(sorted);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
