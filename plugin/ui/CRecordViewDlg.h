#pragma once
// The read-only review window of one recorded file: the A-scan of the stored set-up with its gates
// and curves, the measured result, for flaw-detection records the buttons that step through the
// measured values, and the menus for the report and the instrument-settings view. For a
// data-logger archive it lists the stored points and shows the record of the chosen one, and
// exports the point table to a workbook.
//
// It lives on the host's GUI thread. Every way of closing it (File/Exit, the close box) ends in one
// call of the close callback with result 0; CloseSilently closes it without. Dialogs opened from it
// are modal to this window only, so other review windows and the host stay usable.
//
// A load, an export or a file dialog turns an event loop of its own, in which the host may
// release the window. The window is then busy: its owner closes it at once but keeps it until the
// idle callback says the work has returned; work that finds the window released on its way back
// shows and opens nothing.
#include "plugin/CDataLoggerFile.h"
#include "plugin/ui/ReportCommand.h"
#include "plugin/ui/ReviewServices.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CKamselPP;
namespace torvo
{
class CSmallButton;
}
class DgsComboList;
class CProgressDlg;
class LoggerPointList;
class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class UniformListView;

namespace torvo
{
class AScanPainterWidget;
class CPainterForwarder;
class ScratchFolder;
} // namespace torvo

class CRecordViewDlg : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 800, kClientHeight = 465;
    static constexpr int kArchiveClientHeight = 601;

    // `onClosed` gets the close result; it must not destroy the window.
    CRecordViewDlg(ReviewRequest request, const ReviewServices& services, std::function<void(int)> onClosed);
    ~CRecordViewDlg() override;

    // Menus, layout and the load of the file. True when something was loaded and the window may
    // be shown; false after the reason was shown (or without a message where there is none to give).
    bool Start();
    // Closes without calling the close callback (the host asked for it, releasing the window).
    void CloseSilently();
    // A load, an export or a file dialog is on the way: the window must not be destroyed yet.
    bool IsBusy() const { return m_busy > 0; }
    // Called when the last busy piece of work has returned; it must not destroy the window at once
    // (the work's callers are still on their way out).
    void SetIdleCallback(std::function<void()> onIdle) { m_onIdle = std::move(onIdle); }

    // The report of the record to the host's report destination.
    void OnFilePrint();
    void OnFileExit();
    void OnViewInstrument();
    void OnPrevMeasValue();
    void OnNextMeasValue();
    // Archives: asks for the workbook's path, then ExportToExcel.
    void OnFileExportExcel();
    // Writes the point table to `path` under the progress window and opens it; a failure says so
    // and opens nothing.
    bool ExportToExcel(const QString& path);
    // Shows point i's record; a point whose record cannot be read leaves the shown one and says so.
    void ShowLoggerPoint(int i);
    // What opens an exported workbook (the desktop's program through the plug-in unless set).
    void SetDocumentOpener(std::function<void(const QString&)> opener) { m_openDocument = std::move(opener); }

    bool IsLoaded() const { return m_loaded; }
    const std::u16string& Comment() const { return m_comment; }
    QString ResultLine() const;
    CKamselPP* Model() const { return m_model.get(); }
    torvo::AScanPainterWidget* Painter() const { return m_painter; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    torvo::CSmallButton* PreviousButton() const { return m_previous; }
    torvo::CSmallButton* NextButton() const { return m_next; }
    // How File/Print and File/Export ask for the file to write (a save dialog unless replaced).
    void SetSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }
    UniformListView* PointList() const { return m_list; }
    const CDataLoggerFile& Logger() const { return m_logger; }
    // The point whose record the model holds, -1 for none.
    int ShownPoint() const { return m_shownPoint; }
    // The progress window of a load or an export, while it is shown.
    CProgressDlg* Progress() const { return m_progress; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Marks the window busy for its lifetime.
    class BusyScope
    {
      public:
        explicit BusyScope(CRecordViewDlg& window) : m_window(window) { ++m_window.m_busy; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

      private:
        CRecordViewDlg& m_window;
    };

    void SetupMenu();
    void LayoutControls();
    // Sizes the window to its client area within the screen and centres it.
    void PlaceOnScreen();
    bool LoadRecordFile();
    bool LoadLoggerFile();
    bool IsArchive() const { return m_request.viewMode == 4 || m_request.viewMode == 5; }
    // A model of the window's kind in `units`, bound to the painter and the DGS boxes.
    std::unique_ptr<CKamselPP> CreateModel(UnitSystem units, MeasuringFamily kind);
    void UpdateResultLine();
    void SetTitle();
    void ShowNotAvailable();
    // Why the file could not be shown (a RecordFile status), in a message box.
    void ShowNotRead(int status);
    QString Text(int n) const { return m_services.Text(n); }
    // The progress window with text n over the client area, the window disabled meanwhile.
    CProgressDlg* BeginProgress(int n);
    void EndProgress();

    ReviewRequest m_request;
    const ReviewServices& m_services;
    std::function<void(int)> m_onClosed;
    bool m_loaded = false;
    bool m_closed = false;
    bool m_released = false;
    int m_busy = 0;
    std::function<void()> m_onIdle;
    int m_shownPoint = -1;
    std::u16string m_comment;
    SaveFileChooser m_chooseFile = ChooseSaveFileInDialog;

    QMenuBar* m_menuBar = nullptr;
    QWidget* m_client = nullptr;
    torvo::AScanPainterWidget* m_painter = nullptr;
    QLabel* m_result = nullptr;
    torvo::CSmallButton* m_previous = nullptr;
    torvo::CSmallButton* m_next = nullptr;
    UniformListView* m_list = nullptr;
    CProgressDlg* m_progress = nullptr;
    std::function<void(const QString&)> m_openDocument;
    // Never shown: the DGS data keeps its probe and diameter choice in them.
    QComboBox* m_probeBox = nullptr;
    QComboBox* m_diameterBox = nullptr;
    std::unique_ptr<DgsComboList> m_probes, m_diameters;

    // Archives: the points, and the private folder the workbook is built in.
    CDataLoggerFile m_logger;
    std::unique_ptr<torvo::ScratchFolder> m_work;
    std::unique_ptr<LoggerPointList> m_points;

    // Declared last: the model talks to the painter through the forwarder while it goes.
    std::unique_ptr<torvo::CPainterForwarder> m_forwarder;
    std::unique_ptr<CKamselPP> m_model;
};
