#pragma once
// The right-hand pane of the viewer's main window: the files of the selected folder that the
// plug-in opens, or the instrument's record files. A plain list for now; recognition, watching
// and the clipboard belong to the full file list.
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace torvo::viewer
{
class CUSBInstrument;
}

class ViewerFilePane : public QListWidget
{
    Q_OBJECT
  public:
    static constexpr int kControlId = 1001;

    explicit ViewerFilePane(QWidget* parent = nullptr);

    // The extensions (lower case, no dot) of the files to show.
    void SetExtensions(const QStringList& extensions) { m_extensions = extensions; }
    void ListFolder(const QString& folder);
    // The instrument's files of the known extensions; names that are not plain names are left out.
    void ListInstrument(torvo::viewer::CUSBInstrument* instrument);
    void Clear();

    // The folder shown; empty while the instrument (or nothing) is shown.
    QString CurrentFolder() const { return m_folder; }
    bool InstrumentMode() const { return m_instrumentMode; }
    // Full paths of the selected PC files (none in instrument mode).
    QStringList SelectedPaths() const;
    bool HasSelection() const { return !selectedItems().isEmpty(); }

  signals:
    void openRequested();

  private:
    bool Shown(const QString& name) const;

    QStringList m_extensions;
    QString m_folder;
    bool m_instrumentMode = false;
};
