#pragma once
// The right-hand pane of the viewer's main window: the recorded files of one PC folder or of the
// attached instrument, as a three-column list (name, type, date). Rows are classified by the
// plug-in on a worker thread (rows it does not claim go), the folder is watched for names coming
// and going, and the files are opened, cut, copied, pasted and deleted from here. Instrument files
// are read into a per-user cache folder before they are opened or offered on the clipboard.
#include "viewer/FileListSort.h"
#include "viewer/RecognitionWorker.h"
#include "viewer/ui/FileListModel.h"
#include "viewer/ui/ViewerCommands.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FolderWatcher;
class QClipboard;
class QMenu;

namespace torvo::viewer
{
class CViewerLanguage;
class CViewerLink;
class PlugInTable;
struct TransferFailure;
} // namespace torvo::viewer

// What the list works with; the main window builds it.
struct FileListContext {
    torvo::viewer::CViewerLanguage* language = nullptr;
    const torvo::viewer::PlugInTable* plugIns = nullptr;
    torvo::viewer::CViewerLink* instrument = nullptr;
    QString cacheFolder; // per user; created owner-only, removed with the list
    QString title;       // caption of the list's questions
    QClipboard* clipboard = nullptr;
    // A Yes/No question (caption, text, what Enter answers): true for Yes.
    std::function<bool(const QString&, const QString&, DefaultAnswer)> ask;
    std::function<void(const QString&, const QString&)> showMessage;
    std::function<bool()> showComments;
    // Opens recorded files in the plug-in's review windows, one after the other.
    std::function<void(const std::vector<std::u16string>&)> openInPlugIn;
    // Opens a document through the desktop.
    std::function<void(const QString&)> openDocument;
};

class CFileListCtrl : public QTreeView
{
    Q_OBJECT
  public:
    static constexpr int kControlId = 1001;

    explicit CFileListCtrl(FileListContext context, QWidget* parent = nullptr);
    ~CFileListCtrl() override;

    // Lists a folder's files (leaves instrument mode); an empty path lists nothing.
    void ListFolder(QString folder); // by value: it is often the current folder, cleared first
    // Lists the instrument's files (enters instrument mode).
    void ListInstrument();
    // Opens every selected row: true when rows were processed.
    bool OpenSelected();

    // Takes the file types and icons of the plug-ins now loaded; the next listing shows them.
    void ReadPlugIns();
    void StartRecognition();
    void StopRecognition();
    void StartFolderWatch();
    void StopFolderWatch();
    void SortItems();
    // A name that the list shows: an extension of the list and, outside instrument mode, an
    // existing regular file.
    bool IsListedExtension(const QString& name) const;
    // The instrument file copied into the cache folder: its path, or empty.
    QString FetchToCache(const QString& name);
    // The same, telling why a file was not copied.
    struct Fetched {
        enum Result {
            Copied,
            Gone,       // the instrument has no such file (or an empty one)
            Unreadable, // the link failed while it was read: it is still on the instrument
            TooLarge,   // larger than any record: not read, and the link is fine
            NotWritten, // the cache folder refused the copy
        } result = Gone;
        QString name; // on the instrument
        QString path; // the copy, or for NotWritten the file that could not be written
        QString why;  // for NotWritten: the system's reason
    };
    Fetched FetchInstrumentFile(const QString& name);
    // Empties the cache folder (keeping it); a file that cannot be removed is reported.
    void ClearCache();

    // Clipboard, paste and delete.
    bool CanPaste() const;
    // Whether Open, Cut, Copy, Paste or Delete applies to the list as it is now: the menus, the
    // context menu and the shortcuts all ask this, so a key always does what its item would.
    bool CommandEnabled(int command) const;
    void CopyToClipboard(bool move);
    void CopyInstrumentFilesToClipboard(bool move);
    void Paste();
    void DeleteSelected();
    void DeleteInstrumentFiles();

    QString CurrentFolder() const { return m_folder; }
    bool InstrumentMode() const { return m_instrumentMode; }
    bool HasSelection() const;
    // Paths of the selected rows in row order (instrument names in instrument mode).
    QStringList SelectedPaths() const;
    const FileListModel& Model() const { return *m_model; }
    torvo::viewer::SortMode Sort() const { return m_sort; }
    QStringList Extensions() const { return m_extensions; }
    bool Recognising() const { return m_worker.Running() && m_recognising; }
    // How many listings the list has made (for tests and benchmarks).
    int Listings() const { return m_listings; }
    QMenu* ContextMenu() const { return m_menu; }
    // The column widths the operator set by dragging, kept for the session (empty: the defaults,
    // fitted to the texts). Three widths of 8 to 4000 pixels are taken; anything else gives the
    // defaults.
    static constexpr int kMinColumnWidth = 8;
    static constexpr int kMaxColumnWidth = 4000;
    QList<int> UserColumnWidths() const { return m_userWidths; }
    void SetUserColumnWidths(const QList<int>& widths);
    void OnColumnClick(int column);

  signals:
    // A row was double-clicked: the main window opens the selection.
    void openRequested();
    // A context-menu command for the main window.
    void command(int id);
    // The context menu is about to be shown (its states are taken right after).
    void contextMenuOpening();
    // The recognition of a listing has ended (tests wait for it).
    void recognitionDone();
    // The selection, the listing or the clipboard changed: the commands' states may have.
    void selectionStateChanged();
    void pasteStateChanged();
    // The folder that was to be listed is not there (any more): the main window moves on.
    void folderGone(const QString& folder);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString Text(int n) const;
    // Each file opens a window of its own: more than a handful at once is asked for first.
    bool ConfirmOpening(size_t count) const;
    // Whether `path` is a copy read from the instrument into the cache folder.
    bool IsInstrumentCopy(const QString& path) const;
    // Names files that went away behind the list's back (text `n` of the language file, the names for
    // %1) and lists again.
    void ReportGone(int n, const QStringList& names);
    void BuildExtensionsAndIcons();
    void BuildContextMenu();
    void SetColumnWidths();
    void OnSectionResized();
    void ShowArrows();
    // What the operator has chosen in the list: the selected files, the current one and how far
    // the list is scrolled.
    struct Choice {
        QStringList selected;
        QString current;
        int scroll = 0;
    };
    Choice CurrentChoice() const;
    void SelectAfterListing();
    void Reset(bool instrument);
    void ShowItems(std::vector<CFileItem> items);
    void OnRecognised(unsigned generation, std::vector<torvo::viewer::RecognitionWorker::Result> batch,
                      bool finished);
    void ApplyResult(CFileItem& item, const torvo::viewer::RecognitionWorker::Result& r) const;
    CFileItem NewItem(const QString& path, const QString& name) const;
    std::vector<int> SelectedRows() const;
    void PutOnClipboard(const std::vector<std::string>& paths, bool move);
    bool ReadClipboard(std::vector<std::string>& paths, bool& move) const;
    void OpenInstrumentFiles();
    // Tells the operator about instrument files that were not copied: those gone (and lists the
    // instrument again), those that could not be read, and those the cache refused.
    void ReportNotFetched(const std::vector<Fetched>& failures);
    void ReportClearFailure(const std::string& path);
    // One line of the paste's failure message, in the operator's language.
    QString FailureLine(const torvo::viewer::TransferFailure& failure) const;

    FileListContext m_ctx;
    FileListModel* m_model = nullptr;
    FolderWatcher* m_watcher = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_extensions;
    torvo::viewer::RecognitionWorker m_worker;
    unsigned m_generation = 0;
    bool m_recognising = false;
    QString m_folder;
    bool m_instrumentMode = false;
    torvo::viewer::SortMode m_sort = torvo::viewer::SortMode::NameUp;
    int m_remembered = -1;
    // The choice to put back once a new listing of the same folder is recognised.
    std::optional<Choice> m_kept;
    int m_listings = 0;
    QList<int> m_userWidths;
    bool m_settingWidths = false;
};
