#pragma once
// The real-time logger page: the instrument's real-time logs with their descriptions and start
// times; arms a new log, restarts (overwrites) one, deletes one, or downloads one into a CSV file.
// A modal dialog over the miscellaneous page. It opens the instrument itself and closes it on
// every way out, except after arming a log, when the program closes it on its way to the start page.
#include "link/RTLogDatabase.h"
#include "link/RealTimeLog.h"

#include <QDialog>
#include <QString>

#include <ctime>
#include <string>

class CProgressChild;
namespace torvo
{
class CSmallButton;
}
class DataLoggerTransfer;
class IInstrumentAccess;
class InstrumentFileService;
class QTableWidget;

class CRTLoggerDlg : public QDialog
{
    Q_OBJECT
  public:
    // `downloadFolder` keeps the download database and the partial downloads; `lastFolder` is the
    // folder the save dialog starts in, and becomes the folder of a saved download. `link` finds,
    // opens and closes the instrument; `files` and `loggers` are its roles the page uses.
    CRTLoggerDlg(IInstrumentAccess& link, InstrumentFileService& files, DataLoggerTransfer& loggers,
                 std::string downloadFolder, std::string& lastFolder, QWidget* parent = nullptr);
    ~CRTLoggerDlg() override;

    // Starts the page and runs it: QDialog::Accepted after a log was armed, Rejected otherwise.
    int Run();
    // The page's start: the download database, the instrument, the table. False (after saying
    // why, with the page ended) when the page cannot run.
    bool Start();

    QTableWidget* List() const { return m_list; }
    torvo::CSmallButton* NewButton() const { return m_new; }
    torvo::CSmallButton* OverwriteButton() const { return m_overwrite; }
    torvo::CSmallButton* DeleteButton() const { return m_delete; }
    torvo::CSmallButton* DownloadButton() const { return m_download; }
    torvo::CSmallButton* BackButton() const { return m_back; }
    const RTLogTable& Table() const { return m_table; }
    // Selects the list row showing log `number`; false when none does.
    bool SelectLog(int number);

    void OnNewLog();
    void OnRestartLog();
    void OnDeleteLog();
    void OnDownloadLog();
    void OnBack();

    // "RTLOG%03d.csv" with the lowest number from 1 that is free in `folder`.
    static QString ProposedCsvName(const QString& folder);

  protected:
    // The operator's side; tests answer in place of the boxes and dialogs.
    virtual int ShowText(const QString& text, unsigned type);
    // The description of a new log; false when cancelled.
    virtual bool AskDescription(QString& description);
    // The path chosen in the save dialog; empty when cancelled.
    virtual QString ChooseSavePath(const QString& folder, const QString& proposedName, const QString& filter);
    virtual void OpenFolder(const QString& folder);
    virtual std::time_t Now() const;

    // The close box and Escape leave as Back does.
    void reject() override;

  private:
    void Layout();
    void FillList();
    void OnSelectionChanged();
    void SetLogButtons(bool enabled);
    void ShowControls(bool show);
    // An instrument failure: text 234, the instrument closed, the page ended.
    // A table write that did not arrive: the table goes back to `before` and the operator is told.
    // `written`: what the table write gave (0 not stored, 2 its switch decided).
    void TableNotStored(const RTLogTable& before, int written);
    void FailAndEnd();
    void Arm(int number);
    void SaveDownload(const std::string& csvPath);
    // Opens the download database, saying what is wrong: 1 open, 0 held by another program, -1 not usable.
    int OpenDatabase();
    int Text(int number, const char* fallback, unsigned type);

    IInstrumentAccess& m_link;
    InstrumentFileService& m_files;
    DataLoggerTransfer& m_loggers;
    RTLogDatabase m_database;
    std::string m_folder;
    std::string& m_lastFolder;
    RTLogTable m_table;
    CProgressChild* m_progress = nullptr;
    int m_selected = -1;
    bool m_ending = false;
    QTableWidget* m_list = nullptr;
    torvo::CSmallButton* m_new = nullptr;
    torvo::CSmallButton* m_delete = nullptr;
    torvo::CSmallButton* m_download = nullptr;
    torvo::CSmallButton* m_back = nullptr;
    torvo::CSmallButton* m_overwrite = nullptr;
};
