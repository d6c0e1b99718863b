/*
 * A list widget that lists the files of a PC folder or of the instrument, keeping only names whose
 * suffix is in m_extensions, and emits openRequested on a double click. Folder rows carry their
 * absolute path in Qt::UserRole. Instrument rows carry only their name, so SelectedPaths gives
 * nothing in instrument mode. Each listing clears the previous one first.
 */
#include "viewer/ui/ViewerFilePane.h"

#include "viewer/CUSBInstrument.h"
#include "viewer/InstrumentFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

ViewerFilePane::ViewerFilePane(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit openRequested(); });
}

bool ViewerFilePane::Shown(const QString& name) const
{
    // Matches the lower-cased suffix after the last dot, so "A.TXT" is shown when m_extensions
    // holds "txt". A name without a dot has an empty suffix.
    return m_extensions.contains(QFileInfo(name).suffix().toLower());
}

void ViewerFilePane::Clear()
{
    clear();
    m_folder.clear();
    m_instrumentMode = false;
}

void ViewerFilePane::ListFolder(const QString& folder)
{
    Clear();
    m_folder = folder;
    if (folder.isEmpty())
        return;
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    // QDir::Files leaves out folders. Name with IgnoreCase already gives the order, so no sort
    // follows here.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files) {
        if (!Shown(f.fileName()))
            continue;
        auto* item = new QListWidgetItem(icon, f.fileName(), this);
        item->setData(Qt::UserRole, f.absoluteFilePath());
    }
}

void ViewerFilePane::ListInstrument(torvo::viewer::CUSBInstrument* instrument)
{
    Clear();
    m_instrumentMode = true;
    if (!instrument || !instrument->IsOpen())
        return;
    std::vector<std::string> names;
    // Only a result of 1 counts; any other result leaves the pane empty but still in instrument
    // mode.
    if (instrument->ListInstrumentFiles(names, "*.*") != 1)
        return;
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const std::string& name : names) {
        const QString n = QString::fromStdString(name);
        if (torvo::viewer::IsPlainInstrumentName(name) && Shown(n))
            new QListWidgetItem(icon, n, this);
    }
    sortItems();
}

QStringList ViewerFilePane::SelectedPaths() const
{
    QStringList paths;
    if (m_instrumentMode)
        return paths;
    for (const QListWidgetItem* item : selectedItems())
        paths << item->data(Qt::UserRole).toString();
    return paths;
}
