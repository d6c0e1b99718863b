#pragma once
// The point list of an archive as a list model: labels are made when the view asks for a row,
// so that an archive of 1.28 million points costs no row objects.
#include <QAbstractListModel>

class CDataLoggerFile;
class ITextSource;

class LoggerPointList : public QAbstractListModel
{
    Q_OBJECT
  public:
    // Both must outlive the list.
    LoggerPointList(const CDataLoggerFile& file, const ITextSource& texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    const CDataLoggerFile& m_file;
    const ITextSource& m_texts;
};
