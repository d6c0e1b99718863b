/*
 * Serves an archive's points to a list view, one row per stored point, building each row's label
 * from the file and the texts only when the view asks for it.
 */
#include "plugin/ui/LoggerPointList.h"

#include "plugin/CDataLoggerFile.h"

LoggerPointList::LoggerPointList(const CDataLoggerFile& file, const ITextSource& texts, QObject* parent)
    : QAbstractListModel(parent), m_file(file), m_texts(texts)
{
}

int LoggerPointList::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, so any valid parent gets none.
    return parent.isValid() ? 0 : int(m_file.PointCount());
}

QVariant LoggerPointList::data(const QModelIndex& index, int role) const
{
    // Other roles, invalid indexes and rows at or past the point count give an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_file.PointCount())
        return {};
    return QString::fromStdU16String(m_file.PointLabel(size_t(index.row()), m_texts));
}
