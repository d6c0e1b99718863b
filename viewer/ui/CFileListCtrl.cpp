/*
 * Lists the record files of one local folder, or of the attached instrument, in a three-column
 * view backed by FileListModel, and carries out the open, cut, copy, paste and delete commands on
 * them. ListFolder and ListInstrument each start with Reset, hand their rows to ShowItems, and
 * that starts a background recognition whose batches come back, queued to the list's thread, in
 * OnRecognised; unrecognised rows are dropped, and the last batch sorts the rows and restores the
 * selection. The menu and the keys only emit `command`; the window then calls OpenSelected,
 * CopyToClipboard, Paste or DeleteSelected. Instrument files are first read into the cache folder,
 * and a FolderWatcher lists a local folder again whenever its files change.
 */
#include "viewer/ui/CFileListCtrl.h"

#include "link/IFileService.h"
#include "link/RecordTypes.h"
#include "platform/DeleteTree.h"
#include "platform/Trash.h"
#include "platform/Utf.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/CViewerLink.h"
#include "viewer/ClipboardFileList.h"
#include "viewer/FileTransfer.h"
#include "viewer/InstrumentFileName.h"
#include "viewer/PlugInHost.h"
#include "viewer/ui/ErrorReason.h"
#include "viewer/ui/FolderWatcher.h"
#include "viewer/ui/LocalPath.h"
#include "viewer/ui/ViewerCommands.h"
#include "viewer/ui/ViewerIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <utility>

using torvo::viewer::FileColumn;
using torvo::viewer::RecognitionWorker;
using torvo::viewer::SortMode;

namespace
{

// Clipboard formats: the standard URI list, a file manager's copied-files text that can carry its
// own cut flag, and a separate cut marker; ReadClipboard and PutOnClipboard handle all three.
const char* const kUriList = "text/uri-list";
const char* const kGnomeFiles = "x-special/gnome-copied-files";
const char* const kKdeCut = "application/x-kde-cutselection";
// Type column text for a recognised document that is not a PDF; ApplyResult uses it.
const QString kWordType = QStringLiteral("Microsoft Word\u00AE");

// Paths keep their bytes through the list's texts, also the bytes of a name that is not UTF-8.
std::string Local(const QString& path)
{
    return torvo::viewer::LocalPath(path);
}

QString FromLocal(const std::string& path)
{
    return torvo::viewer::FromLocalPath(path);
}

// The folder's absolute path, cleaned, its bytes kept (QDir would read it through its own codec).
QString AbsoluteFolder(const QString& folder)
{
    // A relative folder is resolved against the process's working directory. cleanPath drops "."
    // and ".." parts and a trailing slash, so "/data/../logs/" becomes "/logs"; ListFolder
    // compares this form with m_folder to tell a new listing of the same folder from a new folder.
    return QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QDir::currentPath() + u'/' + folder);
}

// A date text as wide as any: the list's fonts give every digit the same width.
const QString kSampleDate = QStringLiteral("28/12/2026  20:00");

QIcon IconFromPng(const std::vector<uint8_t>& png)
{
    QPixmap pixmap;
    // Empty data or a picture that does not decode leaves the pixmap null, and the result is a
    // null icon.
    if (!png.empty())
        pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// The desktop's trash. The user's data folder must exist first: the home trash lies in it.
// On failure `error` is the system's error number as far as it tells one, else 0.
bool MoveToTrash(const QString& path, int& error)
{
    // Reset first, so a failure before the trash is reached (no data location, or it cannot be
    // made) reports 0.
    error = 0;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return false;
    return torvo::MoveToTrash(Local(path), Local(data), error);
}

} // namespace

CFileListCtrl::CFileListCtrl(FileListContext context, QWidget* parent)
    : QTreeView(parent), m_ctx(std::move(context))
{
    // Every hook gets a default here, so later code calls them without checks. The default `ask`
    // answers no: without a real one, deletions and replacements never happen and opening more
    // than ten files is declined.
    if (!m_ctx.clipboard)
        m_ctx.clipboard = QGuiApplication::clipboard();
    if (!m_ctx.ask)
        m_ctx.ask = [](const QString&, const QString&, DefaultAnswer) { return false; };
    if (!m_ctx.showMessage)
        m_ctx.showMessage = [](const QString&, const QString&) {};
    // The cache holds instrument files for this user only.
    if (!m_ctx.cacheFolder.isEmpty() && QDir().mkpath(m_ctx.cacheFolder))
        QFile::setPermissions(m_ctx.cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_model = new FileListModel(this);
    setModel(m_model);
    m_watcher = new FolderWatcher(this);
    // A change lists the same folder again; ListFolder sees it is the shown folder and keeps the
    // operator's selection and scroll position.
    connect(m_watcher, &FolderWatcher::changed, this, [this] { ListFolder(m_folder); });

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    header()->setSectionsClickable(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false); // the arrows are the headings' own pictures
    connect(header(), &QHeaderView::sectionClicked, this, &CFileListCtrl::OnColumnClick);
    connect(header(), &QHeaderView::sectionResized, this, &CFileListCtrl::OnSectionResized);
    // Forwarded so the window can enable or disable its commands as the selection changes.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CFileListCtrl::selectionStateChanged);
    if (m_ctx.clipboard)
        connect(m_ctx.clipboard, &QClipboard::dataChanged, this, &CFileListCtrl::pasteStateChanged);

    // The extensions must exist before any listing, since ListFolder filters by them. The headings
    // come before SetColumnWidths, which sizes the date column from the third heading.
    BuildExtensionsAndIcons();
    BuildContextMenu();
    m_model->SetHeadings({Text(ViewerText::kName), Text(ViewerText::kType), Text(ViewerText::kDateModified)});
    ShowArrows();
    SetColumnWidths();
}

CFileListCtrl::~CFileListCtrl()
{
    // Both are stopped before the cache is removed: the recognition worker's callback captures
    // `this`, and the watcher would otherwise report the removal.
    StopFolderWatch();
    StopRecognition();
    if (!m_ctx.cacheFolder.isEmpty()) {
        // Links in the cache are removed, never followed.
        const torvo::DeleteTreeResult r = torvo::DeleteTree(Local(m_ctx.cacheFolder), true);
        if (!r.ok)
            std::fprintf(stderr, "TorvoViewer: %s cannot be removed: %s\n", r.failedPath.c_str(),
                         r.error.c_str());
    }
}

QString CFileListCtrl::Text(int n) const
{
    // Without a language every text is empty, and the `arg` calls on it then add nothing.
    return m_ctx.language ? QString::fromStdU16String(m_ctx.language->GetText(n)) : QString();
}

void CFileListCtrl::ReadPlugIns()
{
    // Only the extensions and icons are rebuilt; rows already listed stay until the next listing.
    BuildExtensionsAndIcons();
}

void CFileListCtrl::BuildExtensionsAndIcons()
{
    // Extensions are kept lowercase and only once, so two plug-ins declaring "DAT" and "dat" give
    // one entry "dat".
    m_extensions.clear();
    std::vector<QIcon> slotIcons;
    if (m_ctx.plugIns) {
        for (int slot = 0; slot < torvo::viewer::PlugInTable::kSlots; ++slot) {
            const torvo::viewer::CPlugInSlot& s = m_ctx.plugIns->Slot(slot);
            if (!m_ctx.plugIns->InUse(slot))
                continue;
            for (int type = 0; type < s.typeCount; ++type) {
                const char16_t* e = s.entry.getTypeExtension(type);
                const QString ext = e ? QString::fromStdU16String(e).toLower() : QString();
                if (!ext.isEmpty() && !m_extensions.contains(ext, Qt::CaseInsensitive))
                    m_extensions << ext;
            }
            QIcon icon = IconFromPng(s.icon16);
            const QIcon large = IconFromPng(s.icon32);
            // The large picture's sizes are added to the small icon, so one icon carries both and
            // the view picks the size it needs.
            for (const QSize& size : large.availableSizes())
                icon.addPixmap(large.pixmap(size));
            // The icon list is indexed by slot number: slots not in use below a used one get null
            // icons, and slots after the last used one get no entry.
            slotIcons.resize(static_cast<size_t>(slot) + 1);
            slotIcons[static_cast<size_t>(slot)] = icon;
        }
    }
    // Reports: Word documents of either format, and PDF files.
    m_extensions << QStringLiteral("doc") << QStringLiteral("docx") << QStringLiteral("pdf");
    m_model->SetIcons(ViewerIcons::File(), ViewerIcons::Document(), slotIcons);
}

void CFileListCtrl::BuildContextMenu()
{
    using namespace ViewerCommand;
    m_menu = new QMenu(this);
    const auto add = [this](int text, int id) {
        // The keys named as the menu bar names them, in the interface's language ("Strg+C"). The
        // keys themselves belong to the menu bar's items: here they are only shown.
        QAction* a =
            m_menu->addAction(Text(text) + QLatin1Char('\t') + Keys(id).toString(QKeySequence::NativeText));
        // The command id kept in the action lets contextMenuEvent enable each item through
        // CommandEnabled.
        a->setData(id);
        // The menu does nothing by itself; the receiver of `command` carries the command out.
        connect(a, &QAction::triggered, this, [this, id] { emit command(id); });
    };
    add(ViewerText::kOpen, kOpen);
    m_menu->addSeparator();
    add(ViewerText::kCut, kCut);
    add(ViewerText::kCopy, kCopy);
    add(ViewerText::kPaste, kPaste);
    m_menu->addSeparator();
    add(ViewerText::kDelete, kDelete);
}

void CFileListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // Sent before the items are enabled, so a receiver can bring its state up to date first; popup
    // does not wait for the choice.
    emit contextMenuOpening();
    for (QAction* a : m_menu->actions())
        if (!a->isSeparator())
            a->setEnabled(CommandEnabled(a->data().toInt()));
    m_menu->popup(event->globalPos());
}

bool CFileListCtrl::CommandEnabled(int command) const
{
    using namespace ViewerCommand;
    switch (command) {
    case kOpen:
    case kCopy:
    case kDelete:
        return HasSelection();
    case kCut:
        // Cut is never offered for the instrument, matching CopyInstrumentFilesToClipboard, which
        // ignores a move.
        return HasSelection() && !m_instrumentMode;
    case kPaste:
        // Paste needs a shown local folder and at least one usable path on the clipboard.
        return !m_folder.isEmpty() && !m_instrumentMode && CanPaste();
    default:
        return false;
    }
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event)
{
    // An enabled menu item takes its shortcut before the list sees it. One that reaches the list
    // found its item disabled by a state that has changed since: the window decides again. The
    // view's own Copy (the row's text as plain text) never runs.
    using namespace ViewerCommand;
    const struct {
        QKeySequence::StandardKey key;
        int command;
    } keys[] = {{QKeySequence::Copy, kCopy},
                {QKeySequence::Cut, kCut},
                {QKeySequence::Paste, kPaste},
                {QKeySequence::Delete, kDelete},
                {QKeySequence::Open, kOpen}};
    // The first matching key in the table wins; a matched key is accepted and so never reaches the
    // view's own handling.
    for (const auto& k : keys) {
        if (event->matches(k.key)) {
            event->accept();
            emit command(k.command);
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void CFileListCtrl::SetColumnWidths()
{
    // Widths the operator dragged are kept as they are; otherwise they are computed from the
    // current viewport.
    QList<int> widths = m_userWidths;
    if (widths.isEmpty()) {
        // The date and its heading (with room for the sort arrow it gets) fit their column; name
        // and type share the rest three to five.
        const int headerMargin = style()->pixelMetric(QStyle::PM_HeaderMargin);
        const int arrow = style()->pixelMetric(QStyle::PM_SmallIconSize) + headerMargin;
        const int cellMargin = 2 * headerMargin + 8;
        const int date = std::max(header()->sectionSizeHint(2) + arrow,
                                  fontMetrics().horizontalAdvance(kSampleDate) + cellMargin);
        // Example: viewport 800 and date 150 give rest 649, name lround(243.375) = 243 and type
        // 406. A viewport narrower than the date column gives zero for both.
        const int rest = std::max(viewport()->width() - date - 1, 0);
        const int name = static_cast<int>(std::lround(rest * 3.0 / 8.0));
        widths = {name, rest - name, date};
    }
    // The flag tells OnSectionResized that these resizes are not the operator's drags.
    m_settingWidths = true;
    // Three widths are always present: SetUserColumnWidths accepts only three, OnSectionResized
    // stores three, and the computed list has three.
    for (int column = 0; column < 3; ++column)
        setColumnWidth(column, widths[column]);
    m_settingWidths = false;
}

void CFileListCtrl::SetUserColumnWidths(const QList<int>& widths)
{
    // Only exactly three widths, each within the allowed range, are kept; anything else clears
    // them and the computed widths apply again.
    const bool valid = widths.size() == 3 && std::all_of(widths.begin(), widths.end(), [](int w) {
                           return w >= kMinColumnWidth && w <= kMaxColumnWidth;
                       });
    m_userWidths = valid ? widths : QList<int>{};
    SetColumnWidths();
}

void CFileListCtrl::OnSectionResized()
{
    // Only the operator's drags: the widths set here are not the operator's choice.
    if (!m_settingWidths)
        m_userWidths = {columnWidth(0), columnWidth(1), columnWidth(2)};
}

void CFileListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Computed widths follow the view's size; user widths are applied unchanged.
    SetColumnWidths();
}

void CFileListCtrl::ShowArrows()
{
    m_model->SetArrows(torvo::viewer::ArrowsOf(m_sort), ViewerIcons::SortArrow(true),
                       ViewerIcons::SortArrow(false));
}

void CFileListCtrl::OnColumnClick(int column)
{
    // Clicks outside the three columns leave the sort as it is.
    if (column < 0 || column > 2)
        return;
    // The new sort depends on the old one, the clicked column and whether instrument files are
    // listed.
    m_sort = torvo::viewer::SortAfterClick(m_sort, static_cast<FileColumn>(column), m_instrumentMode);
    ShowArrows();
    SortItems();
}

void CFileListCtrl::SortItems()
{
    m_model->Sort(m_sort, m_instrumentMode);
}

bool CFileListCtrl::IsListedExtension(const QString& name) const
{
    // The extension is the text after the last dot, compared without case: "a.b.PDF" matches
    // "pdf". A name without a dot, or ending in one, is never listed.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !m_extensions.contains(name.mid(dot + 1), Qt::CaseInsensitive))
        return false;
    // Instrument names are not looked up on disk; a local path must also be a regular file now.
    return m_instrumentMode || torvo::viewer::IsRegularFile(Local(name));
}

void CFileListCtrl::Reset(bool instrument)
{
    // Workers are stopped before the model is cleared, so nothing is written into the new, empty
    // list.
    StopRecognition();
    StopFolderWatch();
    m_model->Clear();
    m_instrumentMode = instrument;
    m_folder.clear();
    // Minus one means no row was remembered for a double click on empty space.
    m_remembered = -1;
    m_kept.reset();
    ++m_listings;
}

CFileItem CFileListCtrl::NewItem(const QString& path, const QString& name) const
{
    // A new row shows the plain file type until recognition fills in the real one.
    CFileItem item;
    item.path = path;
    item.displayName = name;
    item.typeText = Text(ViewerText::kTorvoFile);
    item.typeColumn = item.typeText;
    return item;
}

void CFileListCtrl::ListFolder(QString folder)
{
    // The folder shown, listed again because its files changed: the operator's choice stays. A
    // listing still being recognised shows no choice yet; the one it is to put back holds.
    std::optional<Choice> kept;
    // Worked out before Reset, which clears both the model and m_kept. While recognition runs the
    // list shows no choice yet, so the choice still waiting from the earlier listing is carried
    // over instead.
    if (!m_instrumentMode && !folder.isEmpty() && !m_folder.isEmpty() && AbsoluteFolder(folder) == m_folder)
        kept = m_recognising && m_kept ? m_kept : CurrentChoice();
    Reset(false);
    // A folder that is missing or not a folder leaves m_folder empty, so Paste is disabled; an
    // empty request shows an empty list without a notice.
    if (!torvo::viewer::IsFolder(folder)) {
        ShowItems({});
        if (!folder.isEmpty())
            emit folderGone(folder);
        return;
    }
    m_folder = AbsoluteFolder(folder);
    // Set after Reset, which would otherwise clear it; SelectAfterListing uses it once recognition
    // ends.
    m_kept = std::move(kept);
    std::vector<CFileItem> items;
    // Files only: folders, FIFOs and devices never reach the list. Hidden files stay hidden, as
    // in a file manager (and a paste's temporary files with them). The time comes from one stat
    // of each listed file; its text is made only for the rows that are shown.
    const std::string local = Local(m_folder);
    if (DIR* dir = ::opendir(local.c_str())) {
        const QString prefix = m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
        while (const dirent* entry = ::readdir(dir)) {
            const char* raw = entry->d_name;
            const char* dot = std::strrchr(raw, '.');
            // Hidden names, names without a dot and entries whose type is known to be neither a
            // regular file nor a link are dropped before any stat.
            if (raw[0] == '.' || !dot ||
                (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN))
                continue;
            // The extension's bytes are read as Latin-1 and compared without case.
            if (!m_extensions.contains(QString::fromLatin1(dot + 1), Qt::CaseInsensitive))
                continue;
            struct stat info {
            };
            // fstatat follows links, so a link to a regular file is listed, while a broken link or
            // a link to a folder is not.
            if (::fstatat(::dirfd(dir), raw, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            // A name that is not UTF-8 is listed too, shown as well as it can be.
            const QString name = FromLocal(raw);
            CFileItem item = NewItem(prefix + name,
                                     QString::fromStdU16String(torvo::ShownFileName(name.toStdU16String())));
            // Milliseconds since the epoch: 1000 seconds and 500000000 nanoseconds give 1000500.
            item.lastWrite = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
            items.push_back(std::move(item));
        }
        ::closedir(dir);
    }
    // Listing order is the folder's name order, which the first rows show until sorted.
    std::sort(items.begin(), items.end(),
              [](const CFileItem& a, const CFileItem& b) { return a.displayName < b.displayName; });
    // Watching starts with the new listing; Paste and DeleteSelected stop it and rely on
    // ListFolder to restart it.
    StartFolderWatch();
    ShowItems(std::move(items));
}

void CFileListCtrl::ListInstrument()
{
    Reset(true);
    std::vector<CFileItem> items;
    // A closed instrument or none at all gives an empty list.
    if (m_ctx.instrument && m_ctx.instrument->IsOpen()) {
        for (const QString& ext : m_extensions) {
            // Data-logger archives are never listed from the instrument, nor reports written on the PC.
            const records::RecordType* type = records::FindRecordType(ext.toStdString());
            if ((type && !type->setup) || ext == QLatin1String("docx") || ext == QLatin1String("pdf"))
                continue;
            std::vector<std::string> names;
            {
                // The link is held for each type's query only, so others using the link wait for
                // one query at a time.
                const std::lock_guard<std::mutex> lock(m_ctx.instrument->LinkLock());
                // An instrument that keeps no catalogue of the type (the simulated one keeps
                // none) is asked by pattern instead.
                if (m_ctx.instrument->ListFilesOfType(names, ext.toStdString()) == 0 && names.empty())
                    m_ctx.instrument->ListInstrumentFiles(names, "." + ext.toStdString());
            }
            for (const std::string& n : names) {
                const QString name = QString::fromStdString(n);
                // Names that are not plain instrument names are skipped, as are those whose
                // extension is not listed.
                if (torvo::viewer::IsPlainInstrumentName(n) && IsListedExtension(name))
                    items.push_back(NewItem(name, name));
            }
        }
    }
    ShowItems(std::move(items));
}

void CFileListCtrl::ShowItems(std::vector<CFileItem> items)
{
    // Ids are the rows' first positions; results are matched back to rows by id, since rows are
    // removed and sorted while recognition runs.
    for (size_t i = 0; i < items.size(); ++i)
        items[i].id = static_cast<int>(i);
    m_model->SetItems(std::move(items));
    SetColumnWidths();
    m_remembered = -1;
    // An empty list starts no worker, so it stays enabled and no recognitionDone is sent.
    if (m_model->rowCount() > 0)
        StartRecognition();
    emit selectionStateChanged();
    emit pasteStateChanged();
}

void CFileListCtrl::StartRecognition()
{
    StopRecognition();
    if (m_model->rowCount() == 0)
        return;
    std::vector<RecognitionWorker::Job> jobs;
    jobs.reserve(m_model->Items().size());
    for (const CFileItem& item : m_model->Items())
        jobs.push_back({item.id, item.path.toStdU16String()});
    RecognitionWorker::Source source;
    source.plugIns = m_ctx.plugIns;
    source.instrument = m_instrumentMode ? m_ctx.instrument : nullptr;
    source.comments = m_ctx.showComments && m_ctx.showComments();
    // The list is disabled while recognition runs; it is enabled again by the last batch or by
    // StopRecognition.
    setEnabled(false);
    m_recognising = true;
    // Example: a listing started with generation 5; StopRecognition raises it to 6 and the next
    // start to 7, so a late batch tagged 5 is ignored.
    const unsigned generation = ++m_generation;
    // The callback runs on the worker's thread; it only queues the batch, and the model is changed
    // on the list's thread.
    m_worker.Start(std::move(jobs), source,
                   [this, generation](std::vector<RecognitionWorker::Result> batch, bool finished) {
                       // Queued to the list's thread; a batch of an older listing is dropped there.
                       QMetaObject::invokeMethod(
                           this,
                           [this, generation, batch = std::move(batch), finished]() mutable {
                               OnRecognised(generation, std::move(batch), finished);
                           },
                           Qt::QueuedConnection);
                   });
}

void CFileListCtrl::StopRecognition()
{
    m_worker.Stop();
    ++m_generation; // whatever the stopped worker queued is now late
    if (m_recognising) {
        m_recognising = false;
        setEnabled(true);
    }
}

void CFileListCtrl::ApplyResult(CFileItem& item, const RecognitionWorker::Result& r) const
{
    item.recognised = true;
    // A document result sets only the type column; the slot and type fields keep their values.
    if (r.word) {
        item.word = true;
        item.typeColumn = r.pdf ? Text(ViewerText::kPdfDocument) : kWordType;
        return;
    }
    item.slot = r.slot;
    item.type = r.type;
    item.typeText = QString::fromStdU16String(r.typeText);
    item.comment = QString::fromStdString(r.comment);
    item.typeColumn = item.typeText;
    if (!item.comment.isEmpty())
        item.typeColumn += QStringLiteral(" (") + item.comment + QLatin1Char(')');
}

void CFileListCtrl::OnRecognised(unsigned generation, std::vector<RecognitionWorker::Result> batch,
                                 bool finished)
{
    // A batch from a stopped or earlier listing is dropped whole.
    if (generation != m_generation)
        return;
    std::vector<int> gone;
    int first = m_model->rowCount(), last = -1;
    for (const RecognitionWorker::Result& r : batch) {
        const int row = m_model->RowOfId(r.id);
        if (row < 0)
            continue;
        // A result that is neither a document nor known to any slot removes its row.
        if (!r.word && r.slot < 0) {
            gone.push_back(row);
            continue;
        }
        ApplyResult(m_model->Item(row), r);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // One change notice per batch: a large folder would otherwise repaint row by row.
    if (last >= first)
        m_model->RowsChanged(first, last);
    m_model->RemoveRows(std::move(gone));
    if (!finished)
        return;
    m_recognising = false;
    // The worker sent its last batch, so stopping it only waits for its thread; m_generation is
    // raised as well, which harms nothing once this batch is done.
    m_worker.Stop(); // it has ended: only joins
    // Sorted before the selection is restored: the choice is found by path, and a new folder
    // starts on the first row in sorted order.
    SortItems();
    SelectAfterListing();
    setEnabled(true);
    setFocus();
    emit recognitionDone();
}

CFileListCtrl::Choice CFileListCtrl::CurrentChoice() const
{
    Choice choice;
    // The choice is kept by paths, not rows, so it outlasts a new listing that adds, removes or
    // reorders files.
    choice.selected = SelectedPaths();
    if (currentIndex().isValid())
        choice.current = m_model->Item(currentIndex().row()).path;
    choice.scroll = verticalScrollBar()->value();
    return choice;
}

void CFileListCtrl::SelectAfterListing()
{
    // Taken out, so the choice is put back once only.
    const std::optional<Choice> kept = std::exchange(m_kept, std::nullopt);
    if (m_model->rowCount() == 0)
        return;
    QItemSelection selection;
    QModelIndex current;
    if (kept) {
        // Example: kept paths a and c, current c; after a listing where c is gone, only a is
        // selected, the current row is unset and a becomes current.
        const QSet<QString> selected(kept->selected.begin(), kept->selected.end());
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QString& path = m_model->Item(row).path;
            if (selected.contains(path))
                selection.select(m_model->index(row, 0), m_model->index(row, 0));
            if (path == kept->current)
                current = m_model->index(row, 0);
        }
    }
    // A new folder, or one whose chosen files have all gone, starts at its first row.
    if (selection.isEmpty()) {
        current = m_model->index(0, 0);
        selection.select(current, current);
    } else if (!current.isValid()) {
        current = selection.indexes().front();
    }
    // The current row is set without touching the selection, which the next call then replaces
    // whole.
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The row restored here is the one a double click on empty space selects again.
    m_remembered = current.row();
    if (kept) {
        // Setting the current row scrolled to it; the operator's own position comes back once the
        // rows are laid out.
        executeDelayedItemsLayout();
        verticalScrollBar()->setValue(kept->scroll);
    }
}

void CFileListCtrl::StartFolderWatch()
{
    // Instrument listings are never watched.
    if (!m_instrumentMode && !m_folder.isEmpty())
        m_watcher->Start(m_folder);
}

void CFileListCtrl::StopFolderWatch()
{
    m_watcher->Stop();
}

std::vector<int> CFileListCtrl::SelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    // Sorted, so paths come out in the list's order whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CFileListCtrl::HasSelection() const
{
    return selectionModel() && selectionModel()->hasSelection();
}

QStringList CFileListCtrl::SelectedPaths() const
{
    QStringList paths;
    for (int row : SelectedRows())
        paths << m_model->Item(row).path;
    return paths;
}

void CFileListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid()) {
        // Remembered before the base class's handling, so a later double click on empty space
        // selects this row again.
        m_remembered = at.row();
        QTreeView::mouseDoubleClickEvent(event);
        emit openRequested();
        return;
    }
    // Empty space: the row opened last is selected again, and nothing opens.
    if (m_remembered >= 0 && m_remembered < m_model->rowCount())
        selectionModel()->select(m_model->index(m_remembered, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool CFileListCtrl::OpenSelected()
{
    if (m_instrumentMode) {
        OpenInstrumentFiles();
        // True means the command was taken, even when nothing was fetched or opened.
        return HasSelection();
    }
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return false;
    // A declined confirmation still counts as handled.
    if (!ConfirmOpening(rows.size()))
        return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::u16string> records;
    QStringList gone;
    for (int row : rows) {
        CFileItem& item = m_model->Item(row);
        // Files removed since the listing are collected and reported together at the end.
        if (!torvo::viewer::IsRegularFile(Local(item.path))) {
            gone << QDir::toNativeSeparators(item.path);
            continue;
        }
        // A row that recognition has not reached yet is classified here, without the instrument;
        // an unknown result leaves it unopened.
        if (!item.recognised) {
            RecognitionWorker::Source source;
            source.plugIns = m_ctx.plugIns;
            const RecognitionWorker::Result r =
                RecognitionWorker::Classify({item.id, item.path.toStdU16String()}, source);
            if (r.word || r.slot >= 0)
                ApplyResult(item, r);
        }
        // Documents open one at a time; records are gathered and passed to the plug-in in one
        // call, and only if their slot is still in use.
        if (item.word) {
            if (m_ctx.openDocument)
                m_ctx.openDocument(item.path);
        } else if (item.slot >= 0 && m_ctx.plugIns && m_ctx.plugIns->InUse(item.slot)) {
            records.push_back(item.path.toStdU16String());
        }
    }
    if (!records.empty() && m_ctx.openInPlugIn)
        m_ctx.openInPlugIn(records);
    QApplication::restoreOverrideCursor();
    // When anything had gone, the folder is listed again after the notice.
    ReportGone(ViewerText::kFileGone, gone);
    return true;
}

bool CFileListCtrl::ConfirmOpening(size_t count) const
{
    constexpr size_t kHandful = 10;
    // Up to ten files open without a question; from eleven the operator is asked, and the default
    // answer is no.
    return count <= kHandful ||
           (m_ctx.ask &&
            m_ctx.ask(m_ctx.title, Text(ViewerText::kOpenManyQuestion).arg(count), DefaultAnswer::No));
}

void CFileListCtrl::ReportGone(int n, const QStringList& names)
{
    if (names.isEmpty())
        return;
    m_ctx.showMessage(m_ctx.title, Text(n).arg(names.join(QStringLiteral(", "))));
    // The list is read again so the rows of files that have gone disappear.
    if (m_instrumentMode)
        ListInstrument();
    else
        ListFolder(m_folder);
}

void CFileListCtrl::OpenInstrumentFiles()
{
    const std::vector<int> rows = SelectedRows();
    // Instrument files open only through the plug-in in slot 0, so without it nothing is fetched.
    if (rows.empty() || !m_ctx.plugIns || !m_ctx.plugIns->InUse(0) || !ConfirmOpening(rows.size()))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::u16string> cached;
    std::vector<Fetched> failures;
    for (int row : rows) {
        // Each file is fetched on its own; a failure skips that file only.
        Fetched fetched = FetchInstrumentFile(m_model->Item(row).path);
        if (fetched.result == Fetched::Copied)
            cached.push_back(fetched.path.toStdU16String());
        else // skipped; the others still open
            failures.push_back(std::move(fetched));
    }
    if (!cached.empty() && m_ctx.openInPlugIn)
        m_ctx.openInPlugIn(cached);
    QApplication::restoreOverrideCursor();
    ReportNotFetched(failures);
}

void CFileListCtrl::ReportNotFetched(const std::vector<Fetched>& failures)
{
    // Failures are grouped by kind, so each kind gets one message naming all its files.
    QStringList gone, unreadable, tooLarge, notWritten;
    for (const Fetched& f : failures) {
        if (f.result == Fetched::Gone) {
            gone << f.name;
        } else if (f.result == Fetched::Unreadable) {
            unreadable << f.name;
        } else if (f.result == Fetched::TooLarge) {
            tooLarge << f.name;
        } else if (f.result == Fetched::NotWritten) {
            const QString line = Text(ViewerText::kCannotWrite).arg(f.path);
            notWritten << (f.why.isEmpty() ? line : line + QStringLiteral(" (") + f.why + QLatin1Char(')'));
        }
    }
    // A link that failed says nothing about the file: it stays listed, and the operator can try again.
    if (!unreadable.isEmpty())
        m_ctx.showMessage(
            m_ctx.title,
            Text(ViewerText::kInstrumentFileUnreadable).arg(unreadable.join(QStringLiteral(", "))));
    if (!tooLarge.isEmpty())
        m_ctx.showMessage(m_ctx.title,
                          Text(ViewerText::kInstrumentFileTooLarge).arg(tooLarge.join(QStringLiteral(", "))));
    if (!notWritten.isEmpty())
        m_ctx.showMessage(m_ctx.title, notWritten.join(QLatin1Char('\n')));
    // Deleted meanwhile by another program: the operator is told, and the list follows.
    ReportGone(ViewerText::kInstrumentFileGone, gone);
}

QString CFileListCtrl::FetchToCache(const QString& name)
{
    const Fetched fetched = FetchInstrumentFile(name);
    // An empty path means the file was not copied to the cache; the reason is not passed on here.
    return fetched.result == Fetched::Copied ? fetched.path : QString();
}

CFileListCtrl::Fetched CFileListCtrl::FetchInstrumentFile(const QString& name)
{
    Fetched fetched;
    fetched.name = name;
    if (!m_ctx.instrument || m_ctx.cacheFolder.isEmpty())
        return fetched;
    // A name from the instrument becomes a path only when it stays inside the cache folder.
    const std::string path = torvo::viewer::CachePathFor(Local(m_ctx.cacheFolder), name.toStdString());
    // An empty path means the name would lead outside the cache folder; nothing is read then.
    if (path.empty())
        return fetched;
    std::vector<uint8_t> bytes;
    {
        const std::lock_guard<std::mutex> lock(m_ctx.instrument->LinkLock());
        // The link is locked for the read only; the cache file is written after the lock is
        // released.
        const int32_t size = m_ctx.instrument->ReadInstrumentFileStrict(name.toStdString(), bytes);
        if (size <= 0) {
            // A size of 0 means the file is gone, kFileTooLarge means too large, and any other
            // negative means it could not be read.
            fetched.result = size == 0               ? Fetched::Gone
                             : size == kFileTooLarge ? Fetched::TooLarge
                                                     : Fetched::Unreadable;
            return fetched;
        }
    }
    std::string why;
    // On failure the cache path and the system's reason are kept for the message.
    if (!torvo::viewer::WriteFileAtomically(path, bytes, &why)) {
        fetched.result = Fetched::NotWritten;
        fetched.path = FromLocal(path);
        fetched.why = QString::fromLocal8Bit(why);
        return fetched;
    }
    fetched.result = Fetched::Copied;
    fetched.path = FromLocal(path);
    return fetched;
}

QString CFileListCtrl::FailureLine(const torvo::viewer::TransferFailure& failure) const
{
    using Step = torvo::viewer::TransferFailure::Step;
    static constexpr struct {
        Step step;
        int text;
    } kSteps[] = {{Step::Read, ViewerText::kCannotRead},
                  {Step::NotRegular, ViewerText::kNotRegularFile},
                  {Step::IsFolder, ViewerText::kIsFolder},
                  {Step::Create, ViewerText::kCannotCreate},
                  {Step::Write, ViewerText::kCannotWrite},
                  {Step::Place, ViewerText::kCannotPlace},
                  {Step::RemoveSource, ViewerText::kCannotRemoveSource}};
    int text = ViewerText::kCannotRead;
    // The steps are distinct, so at most one row matches; an unknown step keeps the read message.
    for (const auto& row : kSteps)
        if (row.step == failure.step)
            text = row.text;
    const QString line = Text(text).arg(FromLocal(failure.path));
    const QString reason = ErrorReason(m_ctx.language, failure.error);
    // The system's reason, when ErrorReason gives one, follows in parentheses.
    return reason.isEmpty() ? line : line + QStringLiteral(" (") + reason + QLatin1Char(')');
}

void CFileListCtrl::ReportClearFailure(const std::string& path)
{
    m_ctx.showMessage(m_ctx.title, Text(ViewerText::kCacheFileStays).arg(FromLocal(path)));
}

void CFileListCtrl::ClearCache()
{
    if (m_ctx.cacheFolder.isEmpty())
        return;
    const torvo::DeleteTreeResult r = torvo::DeleteTree(Local(m_ctx.cacheFolder), false);
    // Only the first path that could not be removed is named in the message.
    if (!r.ok)
        ReportClearFailure(r.failedPath.string());
}

bool CFileListCtrl::ReadClipboard(std::vector<std::string>& paths, bool& move) const
{
    const QMimeData* mime = m_ctx.clipboard ? m_ctx.clipboard->mimeData() : nullptr;
    if (!mime)
        return false;
    // The cut marker counts when its data starts with '1'; the copied-files format's own cut flag
    // may set the move as well.
    move = mime->data(QLatin1String(kKdeCut)).startsWith('1');
    // The copied-files format is read first; only when it is missing or does not parse is the URI
    // list used.
    if (mime->hasFormat(QLatin1String(kGnomeFiles))) {
        const QByteArray text = mime->data(QLatin1String(kGnomeFiles));
        if (auto list =
                torvo::viewer::ParseGnomeCopiedFiles(std::string_view(text.constData(), text.size()))) {
            paths = std::move(list->paths);
            move = move || list->cut;
            return true;
        }
    }
    if (!mime->hasFormat(QLatin1String(kUriList)))
        return false;
    const QByteArray text = mime->data(QLatin1String(kUriList));
    paths = torvo::viewer::ParseUriList(std::string_view(text.constData(), text.size()));
    // An empty URI list still counts as read; callers then find no paths to paste.
    return true;
}

void CFileListCtrl::PutOnClipboard(const std::vector<std::string>& paths, bool move)
{
    // Both path formats are always written, so file managers reading either one find the files;
    // the cut marker is added only for a move. Callers check the clipboard before calling, and the
    // clipboard takes ownership of the data.
    auto* mime = new QMimeData;
    const std::string uris = torvo::viewer::UriList(paths);
    const std::string gnome = torvo::viewer::GnomeCopiedFiles(paths, move);
    mime->setData(QLatin1String(kUriList), QByteArray::fromStdString(uris));
    mime->setData(QLatin1String(kGnomeFiles), QByteArray::fromStdString(gnome));
    if (move)
        mime->setData(QLatin1String(kKdeCut), QByteArrayLiteral("1"));
    m_ctx.clipboard->setMimeData(mime);
}

bool CFileListCtrl::CanPaste() const
{
    std::vector<std::string> paths;
    bool move = false;
    // One usable path is enough to enable Paste: a listed file on disk, or a path in the cache
    // folder even if its copy has gone, so that Paste can say so.
    if (!ReadClipboard(paths, move))
        return false;
    // Copies of instrument files count also once the instrument took them along: the paste says so.
    for (const std::string& p : paths)
        if (IsListedExtension(FromLocal(p)) || IsInstrumentCopy(FromLocal(p)))
            return true;
    return false;
}

bool CFileListCtrl::IsInstrumentCopy(const QString& path) const
{
    // The trailing slash keeps a sibling folder whose name merely begins with the cache folder's
    // name from counting as inside it.
    return !m_ctx.cacheFolder.isEmpty() && path.startsWith(QDir(m_ctx.cacheFolder).absolutePath() + u'/');
}

void CFileListCtrl::CopyToClipboard(bool move)
{
    if (m_instrumentMode) {
        CopyInstrumentFilesToClipboard(move);
        return;
    }
    const QStringList selected = SelectedPaths();
    if (selected.isEmpty() || !m_ctx.clipboard)
        return;
    std::vector<std::string> paths;
    // Paths go onto the clipboard as their local bytes, so names that are not UTF-8 stay intact.
    for (const QString& p : selected)
        paths.push_back(Local(p));
    PutOnClipboard(paths, move);
}

void CFileListCtrl::CopyInstrumentFilesToClipboard(bool move)
{
    // A cut would offer cached copies to be moved: the instrument's files would stay where they
    // are while the operator believes them taken. Only Copy is offered for the instrument.
    if (move)
        return;
    const QStringList selected = SelectedPaths();
    if (selected.isEmpty() || !m_ctx.clipboard)
        return;
    // Every selected file is read from the instrument into the cache before the clipboard is set.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::string> paths;
    std::vector<Fetched> failures;
    for (const QString& name : selected) {
        Fetched fetched = FetchInstrumentFile(name);
        if (fetched.result == Fetched::Copied)
            paths.push_back(Local(fetched.path));
        else
            failures.push_back(std::move(fetched));
    }
    QApplication::restoreOverrideCursor();
    // When nothing could be fetched the clipboard is cleared, so a paste does not silently bring
    // in its earlier content.
    if (paths.empty())
        m_ctx.clipboard->clear();
    else
        PutOnClipboard(paths, false);
    // A file left off the clipboard is never left off silently: the paste would lack it unnoticed.
    ReportNotFetched(failures);
}

void CFileListCtrl::Paste()
{
    // Nothing is pasted into the instrument, or when no folder is shown.
    if (m_instrumentMode || m_folder.isEmpty())
        return;
    std::vector<std::string> paths;
    bool move = false;
    if (!ReadClipboard(paths, move))
        return;
    std::vector<std::string> pasted, aside;
    QStringList fromInstrument; // copies read from an instrument, gone with it
    // Cached copies whose files are gone are named to the operator; other paths are split into
    // listed files to transfer and the rest, set aside.
    for (std::string& p : paths) {
        const QString path = FromLocal(p);
        if (IsInstrumentCopy(path) && !torvo::viewer::IsRegularFile(p))
            fromInstrument << QFileInfo(path).fileName();
        else
            (IsListedExtension(path) ? pasted : aside).push_back(std::move(p));
    }
    if (!fromInstrument.isEmpty())
        m_ctx.showMessage(m_ctx.title,
                          Text(ViewerText::kInstrumentGone) + QLatin1Char('\n') + fromInstrument.join('\n'));
    if (!pasted.empty()) {
        // Watching stops during the transfer so each written file does not list the folder again
        // midway; the ListFolder call that follows restarts it.
        StopFolderWatch();
        const torvo::viewer::TransferOutcome outcome = torvo::viewer::TransferFiles(
            pasted, Local(m_folder),
            move ? torvo::viewer::TransferKind::Move : torvo::viewer::TransferKind::Copy,
            [this](const std::string& target) {
                // Enter keeps the file that is there: replacing loses it for good.
                return m_ctx.ask(
                    m_ctx.title,
                    Text(ViewerText::kReplaceQuestion).arg(QFileInfo(FromLocal(target)).fileName()),
                    DefaultAnswer::No);
            });
        if (!outcome.failures.empty()) {
            QStringList lines;
            for (const torvo::viewer::TransferFailure& f : outcome.failures)
                lines << FailureLine(f);
            // After a failed move that removed no sources, the message first says that nothing was
            // moved.
            const QString head = move && !outcome.sourcesRemoved
                                     ? Text(ViewerText::kNothingMoved) + QStringLiteral("\n\n")
                                     : QString();
            m_ctx.showMessage(m_ctx.title, head + lines.join(QLatin1Char('\n')));
        }
        // Listing the same folder keeps the operator's choice, since ListFolder recognises it as
        // the shown folder.
        ListFolder(m_folder);
    }
    // Folders, devices and vanished entries are never pasted; the operator is told which.
    QStringList skipped;
    // Of the paths set aside only those that are not regular files are reported; a regular file of
    // another type is left out without notice.
    for (const std::string& p : aside)
        if (!torvo::viewer::IsRegularFile(p))
            skipped << FromLocal(p);
    if (!skipped.isEmpty())
        m_ctx.showMessage(m_ctx.title,
                          Text(ViewerText::kPasteSkipped) + QLatin1Char('\n') + skipped.join('\n'));
    // After a move the files left aside stay on the clipboard for a paste elsewhere.
    if (move && !aside.empty())
        PutOnClipboard(aside, true);
}

void CFileListCtrl::DeleteSelected()
{
    if (m_instrumentMode) {
        DeleteInstrumentFiles();
        return;
    }
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // One file is named in the question; several are counted instead.
    const QString question = paths.size() == 1
                                 ? Text(ViewerText::kTrashOneQuestion)
                                       .arg(torvo::viewer::ShownPath(QFileInfo(paths.front()).fileName()))
                                 : Text(ViewerText::kTrashFilesQuestion).arg(paths.size());
    // Yes is the default answer here, since the files go to the trash and can be brought back.
    if (!m_ctx.ask(m_ctx.title, question, DefaultAnswer::Yes))
        return;
    // Stopped so each file moved to the trash does not list the folder again; ListFolder restarts
    // watching.
    StopFolderWatch();
    QStringList failed;
    for (const QString& p : paths) {
        int error = 0;
        // A file that cannot be moved is reported with the system's reason when there is one; the
        // others are still moved.
        if (!MoveToTrash(p, error)) {
            const QString reason = ErrorReason(m_ctx.language, error);
            failed << (reason.isEmpty() ? p : p + QStringLiteral(" (") + reason + QLatin1Char(')'));
        }
    }
    if (!failed.isEmpty())
        m_ctx.showMessage(m_ctx.title,
                          Text(ViewerText::kTrashFailed) + QLatin1Char('\n') + failed.join('\n'));
    ListFolder(m_folder);
}

void CFileListCtrl::DeleteInstrumentFiles()
{
    const QStringList names = SelectedPaths();
    if (names.isEmpty() || !m_ctx.instrument)
        return;
    const int text =
        names.size() == 1 ? ViewerText::kDeleteOneFromInstrument : ViewerText::kDeleteFilesFromInstrument;
    // Yes is the default answer for deletion from the instrument as well.
    if (!m_ctx.ask(m_ctx.title, Text(text), DefaultAnswer::Yes))
        return;
    // Recognition is stopped before the deletions; ListInstrument starts a new one afterwards.
    StopRecognition();
    using DeleteResult = torvo::viewer::CViewerLink::DeleteResult;
    QStringList failed;
    for (const QString& name : names) {
        // NoAnswer stays when the call gives nothing else; only Deleted counts as success, Kept
        // and NoAnswer each get their own message.
        DeleteResult result = DeleteResult::NoAnswer;
        {
            const std::lock_guard<std::mutex> lock(m_ctx.instrument->LinkLock());
            result = m_ctx.instrument->DeleteInstrumentFile(name.toStdString());
        }
        if (result != DeleteResult::Deleted) {
            // The cached copy stays with a file that may still be there.
            failed << Text(result == DeleteResult::Kept ? ViewerText::kKeptByInstrument
                                                        : ViewerText::kNoAnswerFromInstrument)
                          .arg(name);
            continue;
        }
        // The cached copy is removed only once the instrument reports the file deleted.
        const std::string cached = torvo::viewer::CachePathFor(Local(m_ctx.cacheFolder), name.toStdString());
        if (!m_ctx.cacheFolder.isEmpty() && !cached.empty())
            QFile::remove(FromLocal(cached));
    }
    if (!failed.isEmpty())
        m_ctx.showMessage(m_ctx.title, Text(ViewerText::kDeleteFailed) + QLatin1Char('\n') +
                                           failed.join(QLatin1Char('\n')));
    // The list is read again from the instrument, so deleted files disappear and the ones that
    // stayed remain.
    ListInstrument();
}
