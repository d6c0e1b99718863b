#pragma once
// The viewer's main window: the folder tree, the splitter bar and the file pane under a menu bar.
// It opens the instrument when it is there and follows it coming and going, keeps the report
// destination and the shown folder in the viewer's settings, hands files to the plug-in and switches
// the language by restarting the program.
#include "viewer/ui/ViewerCommands.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class CFSTree;
class CSplitter;
class QAction;
class QMenu;
class QMenuBar;
class CFileListCtrl;
class ViewerInstance;

namespace torvo
{
class ISettingsStore;
}
namespace torvo::viewer
{
class CViewerLanguage;
class CViewerLink;
class PlugInTable;
class PlugInOpenAction;
} // namespace torvo::viewer

// What the window works with; built by the application before the window.
struct ViewerContext {
    torvo::viewer::CViewerLanguage* language = nullptr;
    torvo::viewer::PlugInTable* plugIns = nullptr;
    torvo::viewer::CViewerLink* instrument = nullptr; // null: no USB library
    torvo::ISettingsStore* settings = nullptr;        // the viewer's own (Folder, Printer)
    torvo::ISettingsStore* programSettings = nullptr; // the operating program's (LangName, shared)
    ViewerInstance* instance = nullptr;               // null: no single-instance socket
    QStringList printers;                             // in the print system's order
    QString defaultPrinter;
    // When set, lists the printers (names, default) once the window has first been drawn, or
    // earlier when a printer is needed first: the print system is slow to load.
    std::function<void(QStringList&, QString&)> listPrinters;
    // When set, loads the plug-in into `plugIns` once the window has first been drawn, or earlier
    // when something needs it first; false with the reason when it could not be loaded. The tree
    // is opened down to the saved folder and that folder listed at the same time. Unset: the
    // plug-in is loaded already, and the folder is shown at once.
    std::function<bool(std::string& why)> loadPlugIns;
    bool wordAvailable = true;
    bool pdfAvailable = true; // PDF files are written by the plug-in through Qt
    QString documentsFolder;
    QStringList treeRoots; // empty: home, "/" and the mounted volumes
    // Shows a message to the operator (caption, text); a modal box by default.
    std::function<void(const QString&, const QString&)> showMessage;
    // Starts the new viewer after a language change; false when it could not be started.
    std::function<bool()> startNewInstance;
    // The per-user folder that instrument files are read into; empty: they cannot be opened.
    QString cacheFolder;
    // Asks a Yes/No question (caption, text, what Enter answers): true for Yes. A modal box by
    // default.
    std::function<bool(const QString&, const QString&, DefaultAnswer)> ask;
    // Opens a document through the desktop; the desktop's default handler by default.
    std::function<void(const QString&)> openDocument;
};

class CVDesk7Dlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Velora Torvo Viewer";
    static constexpr const char* kWordDestination = "##MSWORD##";
    static constexpr const char* kPdfDestination = "##PDF##";
    static constexpr const char* kRestartCaption = "Velora Desk R";

    explicit CVDesk7Dlg(ViewerContext context, QWidget* parent = nullptr);
    ~CVDesk7Dlg() override;

    // The folder and report destination saved in the settings, as far as they can still be used:
    // a folder that is not one gives the documents folder, a destination that is not available
    // (a printer not in the list, Word or PDF output missing) none.
    struct SavedChoice {
        QString folder;
        QString printer;
    };
    static SavedChoice ReadSavedChoice(const ViewerContext& context);

    // Runs the window initialisation (instrument, layout, menus, settings, first listing, which
    // may be left for after the first paint: see ViewerContext::loadPlugIns).
    void Initialise();
    // The device watch's notice (arrival 0x8000, removal 0x8004), queued to this thread.
    void OnDeviceChange(uint32_t event);
    // A new instance takes over: ends the window like File/Exit.
    void OnInstanceHandover();
    void BringForward();
    // A review window's close notice.
    void OnPlugInWindowClosed(uint64_t window);

    // For the menus' owner and for tests.
    QAction* Action(int command) const { return m_actions.value(command); }
    QMenu* PrinterMenu() const { return m_printerMenu; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    CFSTree* Tree() const { return m_tree; }
    CFileListCtrl* FilePane() const { return m_list; }
    CSplitter* Splitter() const { return m_splitter; }
    QString Folder() const { return m_folder; }
    QString Printer() const { return m_printer; }
    bool InstrumentOpen() const { return m_instrumentOpen; }
    bool ShowComments() const { return m_showComments; }
    // False while the plug-in and the saved folder are still left for after the first paint.
    bool Started() const { return !m_startPending; }
    void Execute(int command);

  public slots:
    void accept() override {} // Enter does not close the window
    void reject() override {} // nor does Esc
    void done(int result) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString Text(int n) const;
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int command);
    void LocalizeMenus();
    void UpdateSelectionCommands();
    void UpdatePasteCommand();
    void LoadSettings();
    // Loads the plug-in and shows the saved folder, if that was left for after the first paint.
    // With `keepTreeChoice` the operator has chosen in the tree meanwhile: that choice stays.
    void FinishStart(bool keepTreeChoice = false);
    void ShowSavedFolder();
    void ShowPlugInMissing(const std::string& why);
    void ApplyPrinterChoice();
    // Lists the printers if that was left for later, and checks the saved one against them.
    void EnsurePrinters();
    void SaveSettings();
    void OpenInstrument(bool ping);
    void OnTreeSelChanged();
    void OnFolderGone(const QString& folder);
    void ListSelected();
    void OnSelectPrinter(int index);
    void OnSelectWord();
    void OnSelectPdf();
    void SelectFileDestination(const char* destination);
    void OnSelectLanguage(int index);
    void OnToggleComments();
    void OpenSelected();
    // The printer at `printerIndex` (-1: none) or the file destination (null: none) is checked.
    void CheckDestination(int printerIndex, const char* fileDestination);
    void LayoutPanes();
    void Finish();
    // True when a dialog, message box or menu of any window still turns a loop above the window's
    // own: those are ended, and `then` runs again from the window's loop once they have returned.
    bool EndNestedLoopsFirst(std::function<void()> then);
    void UnloadPlugIns();

    ViewerContext m_ctx;
    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;
    CFSTree* m_tree = nullptr;
    CFileListCtrl* m_list = nullptr;
    CSplitter* m_splitter = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_commentsMenu = nullptr;
    QMenu* m_printerMenu = nullptr;
    QAction* m_printerMenuAction = nullptr;
    QAction* m_printerSeparator = nullptr;
    QHash<int, QAction*> m_actions;
    std::unique_ptr<torvo::viewer::PlugInOpenAction> m_opener;

    QString m_folder;
    QString m_printer;
    bool m_printersPending = false;
    bool m_startPending = false;
    bool m_instrumentOpen = false;
    bool m_removing = false;
    bool m_initialising = false;
    bool m_showComments = false;
    bool m_finished = false;
    int m_homeLoopLevel = 1; // the event loop the window runs in
};
