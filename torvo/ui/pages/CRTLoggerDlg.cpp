/*
 * Runs the real-time logger page as a modal dialog. Start opens the download database, then the
 * instrument, then its log table, and a failure at any step ends the page with m_ending already
 * set, so the reject override neither writes the table nor closes the instrument again. The list
 * shows the table's slots sorted by start time, each row carrying its slot index, and m_selected
 * follows the selection. New, Overwrite and Delete write the changed table, and TableNotStored
 * handles a write that did not arrive; New and Overwrite then arm the log and end the page.
 * Download runs the transfer under a CProgressChild, then loops through save dialogs until the CSV
 * is copied or discarded.
 */
#include "torvo/ui/pages/CRTLoggerDlg.h"

#include "link/DataLoggerTransfer.h"
#include "link/InstrumentFileService.h"
#include "link/RTLogDownload.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/qt/DesktopOpener.h"
#include "platform/qt/QtTranslations.h"
#include "shell/CLDBReader.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/ui/pages/BlackDialog.h"
#include "torvo/ui/pages/CLogDescriptionDlg.h"
#include "torvo/ui/pages/CProgressChild.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{

constexpr int kDescriptionWidth = 276;
constexpr int kDateWidth = 100;

// Converts edges to Qt's origin-and-size form: Ltrb(12, 20, 488, 330) is QRect(12, 20, 476, 310).
QRect Ltrb(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Formats `seconds` as local time with strftime into a 32-byte buffer, and gives an empty string
// when localtime_r cannot convert the value.
QString LocalTime(int64_t seconds, const char* format)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return QString::fromLatin1(text);
}

// The start date as the operator's language writes dates: day/month/year in English, the
// language's own numeric form (with the whole year) in the others.
QString DateText(const QWidget* page, int64_t seconds)
{
    // Without a language reader, or with one that holds no languages, an empty name is passed to
    // LocaleOfLanguage.
    const torvo::CLDBReader* language = controls::EnvironmentOf(page).language;
    const QLocale locale = torvo::QtTranslations::LocaleOfLanguage(
        language && language->LanguageCount() > 0 ? QString::fromStdU16String(language->CurrentLanguageName())
                                                  : QString());
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return LocalTime(seconds, "%d/%m/%Y");
    // A short format with a two-digit year gets the whole year, so "dd.MM.yy" becomes
    // "dd.MM.yyyy"; a format that already holds "yyyy" is kept as it is.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return locale.toString(QDateTime::fromSecsSinceEpoch(seconds).date(), format);
}

// Copies `from` over `to` the one way a file on the PC is replaced, so that `to` is either the old
// file or the whole new one. Empty on success, else why not.
QString CopyReplacing(const QString& from, const QString& to)
{
    // A negative descriptor means the source did not open, and errno then holds the reason that is
    // returned.
    const int in = torvo::OpenRegularFile(QFile::encodeName(from).toStdString());
    if (in < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    torvo::ReplacingFile out(QFile::encodeName(to).toStdString());
    // Each step runs only if the one before succeeded, so a failed write is never committed; the
    // source descriptor is closed whatever the outcome.
    const bool copied = out.Create() && out.WriteFrom(in) && out.Commit();
    ::close(in);
    return copied ? QString() : QString::fromStdString(out.Error());
}

} // namespace

CRTLoggerDlg::CRTLoggerDlg(IInstrumentAccess& link, InstrumentFileService& files, DataLoggerTransfer& loggers,
                           std::string downloadFolder, std::string& lastFolder, QWidget* parent)
    : QDialog(parent), m_link(link), m_files(files), m_loggers(loggers), m_folder(std::move(downloadFolder)),
      m_lastFolder(lastFolder)
{
    setObjectName(QStringLiteral("realTimeLoggerPage"));
    SetUpBlackDialog(*this, QSize(500, 400));

    // Three read-only columns (description, date, time), selected one whole row at a time;
    // FillList sets their widths once rows exist.
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QStringLiteral("realTimeLogList"));
    m_list->setFont(controls::ControlFont(this, 0, 9.0f, controls::kFontBold));
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setHorizontalHeaderLabels({LanguageText(this, 215, QStringLiteral("Description")),
                                       LanguageText(this, 216, QStringLiteral("Date")),
                                       LanguageText(this, 217, QStringLiteral("Time"))});
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &CRTLoggerDlg::OnSelectionChanged);

    // Each button gets its control id, its text from the language table with an English fallback,
    // and its click handler.
    auto button = [this](int id, int text, const char* fallback, void (CRTLoggerDlg::*handler)()) {
        auto* b = new torvo::CSmallButton(this);
        b->SetControlId(id);
        b->setText(LanguageText(this, text, QString::fromLatin1(fallback)));
        connect(b, &torvo::CSmallButton::clicked, this, handler);
        return b;
    };
    m_back = button(1012, 8, "Back", &CRTLoggerDlg::OnBack);
    m_new = button(1223, 222, "Start New Log", &CRTLoggerDlg::OnNewLog);
    m_overwrite = button(1226, 221, "Overwrite", &CRTLoggerDlg::OnRestartLog);
    m_delete = button(1224, 213, "Delete Log", &CRTLoggerDlg::OnDeleteLog);
    m_download = button(1225, 214, "Download", &CRTLoggerDlg::OnDownloadLog);
    Layout();
    // The log buttons stay disabled until a row is selected.
    SetLogButtons(false);
}

CRTLoggerDlg::~CRTLoggerDlg() = default;

void CRTLoggerDlg::Layout()
{
    // The five buttons are 88 wide on a 97 step, starting at 12, 109, 206, 303 and 400, so the
    // last one ends at 488, the list's right edge.
    m_list->setGeometry(Ltrb(12, 20, 488, 330));
    torvo::CSmallButton* row[] = {m_back, m_new, m_overwrite, m_delete, m_download};
    for (int i = 0; i < 5; ++i)
        row[i]->setGeometry(12 + 97 * i, 350, 88, 30);
}

int CRTLoggerDlg::Run()
{
    // A page that cannot start has already said why and ended, so exec is never entered.
    if (!Start())
        return QDialog::Rejected;
    return exec();
}

int CRTLoggerDlg::OpenDatabase()
{
    std::string error;
    std::string keptAs;
    // kOpened and kStartedAfresh return 1 and the page goes on; kLocked returns 0 after telling
    // the operator; every other result falls through to the explanation below and returns -1.
    switch (m_database.Open(m_folder, Now(), &error, &keptAs)) {
    case RTLogDatabase::kOpened:
        return 1;
    case RTLogDatabase::kStartedAfresh:
        // The page goes on with the new database; only the resume points are gone.
        ShowText(LanguageText(this, 283,
                              QStringLiteral("The database of interrupted real-time log downloads was "
                                             "damaged and a new one was started: downloads that were "
                                             "interrupted before start again from the beginning. The "
                                             "damaged database was kept as:")) +
                     QStringLiteral("\n") + QString::fromStdString(keptAs),
                 MB_OK | MB_ICONWARNING);
        return 1;
    case RTLogDatabase::kLocked:
        Text(284,
             "The database of real-time log downloads is in use by another program. Close the other program "
             "and try again.",
             MB_OK | MB_ICONERROR);
        return 0;
    default:
        break;
    }
    // What is wrong, and what to do about it, in the operator's language; the path as it is.
    QString why;
    switch (m_database.LastProblem()) {
    case RTLogDatabase::kNotAFile:
        why = LanguageText(this, 296,
                           QStringLiteral("A folder or another entry that is not a database file has its "
                                          "name. Move or rename it, then open the real-time logger again:"));
        break;
    case RTLogDatabase::kNoFolder:
        why = LanguageText(this, 297, QStringLiteral("Its folder cannot be created:"));
        break;
    default:
        why = LanguageText(this, 298,
                           QStringLiteral("The file cannot be opened or written. Check its permissions and "
                                          "the free space on the disk:"));
        break;
    }
    // The database's own wording (partly the SQL library's) is English: it goes to standard error for
    // whoever looks into it, and the box names only the path.
    std::fprintf(stderr, "Torvo: real-time log downloads: %s\n", error.c_str());
    // For a folder that cannot be created the folder itself is named; otherwise the database file
    // inside it.
    const std::string path = m_database.LastProblem() == RTLogDatabase::kNoFolder
                                 ? m_folder
                                 : (std::filesystem::path(m_folder) / RTLogDatabase::kFileName).string();
    ShowText(
        LanguageText(this, 278, QStringLiteral("The database of real-time log downloads cannot be used:")) +
            QStringLiteral("\n") + why + QStringLiteral("\n") + QString::fromStdString(path),
        MB_OK | MB_ICONERROR);
    return -1;
}

bool CRTLoggerDlg::Start()
{
    // The download database first: without it an interrupted download could not continue. One that
    // another program holds only keeps the downloads back, until it is free.
    if (OpenDatabase() < 0) {
        m_ending = true;
        QDialog::reject();
        return false;
    }
    // Only the first device found is opened; no device, or an open that does not give 1, ends the
    // page with the connection message.
    if (m_link.EnumerateDevices() < 1 || m_link.OpenDevice(0) != 1) {
        FailAndEnd();
        return false;
    }
    // A missing table is replaced by an empty one written to the instrument; any result other than
    // kRead, kNoTable and kCorrupt counts as a lost connection.
    switch (m_table.ReadLogTable(m_files)) {
    case RTLogTable::kRead:
        break;
    case RTLogTable::kNoTable:
        if (m_table.CreateEmptyLogTable(m_files) != 1) {
            FailAndEnd();
            return false;
        }
        break;
    case RTLogTable::kCorrupt:
        // Nothing is written over a table that cannot be read; the operator hears why.
        Text(277, "The instrument's table of real-time logs is damaged and was left as it is.",
             MB_OK | MB_ICONERROR);
        // Setting m_ending before the direct reject keeps the override from writing the unreadable
        // table back.
        m_ending = true;
        m_link.CloseDevice();
        QDialog::reject();
        return false;
    default:
        FailAndEnd();
        return false;
    }
    FillList();
    // Selecting the first row sets m_selected and enables the log buttons through
    // OnSelectionChanged.
    if (m_list->rowCount() > 0)
        m_list->selectRow(0);
    // New logs are offered only while fewer than kMaxLogs slots are in use.
    m_new->setEnabled(m_table.LogCount() < RealTimeLog::kMaxLogs);
    return true;
}

void CRTLoggerDlg::FillList()
{
    // Rebuilds from scratch: rows follow SlotsByStartTime, but the column-0 item keeps the table's
    // slot index under Qt::UserRole, which SelectLog and OnSelectionChanged read back.
    m_list->clearContents();
    m_list->setRowCount(0);
    const std::vector<int> order = m_table.SlotsByStartTime();
    m_list->setRowCount(int(order.size()));
    for (int row = 0; row < int(order.size()); ++row) {
        const RTLogEntry& log = m_table.Slots()[size_t(order[size_t(row)])];
        auto* description = new QTableWidgetItem(QString::fromStdU16String(log.description));
        description->setData(Qt::UserRole, order[size_t(row)]);
        m_list->setItem(row, 0, description);
        m_list->setItem(row, 1, new QTableWidgetItem(DateText(this, log.startTime)));
        m_list->setItem(row, 2, new QTableWidgetItem(LocalTime(log.startTime, "%H:%M")));
    }
    // The three columns fill the client width exactly, with or without a scroll bar.
    const int client = m_list->width() - 2 * m_list->frameWidth();
    const bool scrolls =
        m_list->verticalHeader()->length() > m_list->height() - m_list->horizontalHeader()->height();
    const int bar = scrolls ? m_list->verticalScrollBar()->sizeHint().width() : 0;
    // Only the description column gives way to a scroll bar. For example, a list 476 wide with a
    // 1-pixel frame has a client width of 474, so the time column gets 474 - 276 - 100 = 98
    // pixels.
    m_list->setColumnWidth(0, kDescriptionWidth - bar);
    m_list->setColumnWidth(1, kDateWidth);
    m_list->setColumnWidth(2, client - kDescriptionWidth - kDateWidth);
    // Rebuilding the rows drops the selection, so m_selected and the log buttons are brought in
    // line with what is now selected.
    OnSelectionChanged();
}

bool CRTLoggerDlg::SelectLog(int number)
{
    // Each row is matched by the log number of the slot it points to, and the first match is
    // selected.
    for (int row = 0; row < m_list->rowCount(); ++row) {
        const int slot = m_list->item(row, 0)->data(Qt::UserRole).toInt();
        if (m_table.Slots()[size_t(slot)].number == number) {
            m_list->selectRow(row);
            return true;
        }
    }
    return false;
}

void CRTLoggerDlg::OnSelectionChanged()
{
    const QList<QTableWidgetItem*> items = m_list->selectedItems();
    // The first selected item only gives the row; that row's column-0 item supplies the slot
    // index, and -1 stands for nothing selected.
    m_selected = items.isEmpty() ? -1 : m_list->item(items.first()->row(), 0)->data(Qt::UserRole).toInt();
    SetLogButtons(m_selected >= 0);
}

void CRTLoggerDlg::SetLogButtons(bool enabled)
{
    m_overwrite->setEnabled(enabled);
    m_delete->setEnabled(enabled);
    m_download->setEnabled(enabled);
}

void CRTLoggerDlg::ShowControls(bool show)
{
    // Hides the list and all buttons while a download's progress window fills the page.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_list, m_back, m_new, m_overwrite, m_delete, m_download})
        w->setVisible(show);
}

void CRTLoggerDlg::FailAndEnd()
{
    // Used for instrument failures once the device may be open: it frees the table, closes the
    // instrument and ends the page without the final table write of the reject override.
    Text(234, "USB Connection Failed!", MB_OK | MB_ICONERROR);
    m_table.Free();
    m_ending = true;
    // Closed here as well, so that the next page finds the instrument.
    m_link.CloseDevice();
    QDialog::reject();
}

void CRTLoggerDlg::TableNotStored(const RTLogTable& before, int written)
{
    if (written == 2) {
        // The switch to the new table is decided: the page shows that table, which the instrument
        // uses once it answers again.
        FillList();
        m_new->setEnabled(m_table.LogCount() < RealTimeLog::kMaxLogs);
        TellUnstored(this, Unstored::RealTimeTable, WriteFailure::Decided);
        return;
    }
    // The instrument's table names what it named before; the page shows that again and stays. A
    // table file left decided is not the one the switch names: nothing changed all the same.
    WriteFailure why = m_files.LastWriteFailure();
    if (why == WriteFailure::Decided)
        why = WriteFailure::NoAnswer;
    // Restoring `before` undoes the change in memory, so the list and the New button again match
    // what the instrument holds.
    m_table = before;
    FillList();
    m_new->setEnabled(m_table.LogCount() < RealTimeLog::kMaxLogs);
    TellUnstored(this, Unstored::RealTimeTable, why);
}

void CRTLoggerDlg::Arm(int number)
{
    // A result of 0 from StartLogging is a lost connection. Otherwise the table is freed and the
    // page ends accepted, with the instrument left open; m_ending keeps the reject override from
    // writing the freed table or closing the instrument.
    if (RTLogTable::StartLogging(m_files, number) == 0) {
        FailAndEnd();
        return;
    }
    m_table.Free();
    Text(226, "Real-time logging activated. Please disconnect the Velora Torvo device from the computer.",
         MB_OK);
    m_ending = true;
    accept();
}

void CRTLoggerDlg::OnNewLog()
{
    QString description;
    // Nothing changes when the description dialog is cancelled.
    if (!AskDescription(description))
        return;
    // The copy lets TableNotStored bring back the table as it was before AddLog.
    const RTLogTable before = m_table;
    // The description is cut to kMaxDescription characters; a negative slot (no room) leaves the
    // page as it was.
    const int slot = m_table.AddLog(description.left(int(RealTimeLog::kMaxDescription)).toStdU16String(),
                                    RealTimeLog::NewUniqueId(), int64_t(Now()));
    if (slot < 0)
        return;
    // The number is read now because it names the log to arm once the write has arrived.
    const int number = m_table.Slots()[size_t(slot)].number;
    if (const int written = m_table.WriteLogTable(m_files, false); written != 1) {
        TableNotStored(before, written);
        return;
    }
    // Shows the new row before the confirmation box of Arm.
    FillList();
    Arm(number);
}

void CRTLoggerDlg::OnRestartLog()
{
    if (m_selected < 0)
        return;
    // The slot's log number is taken before RestartLog changes the slot, and that number is armed
    // after the write.
    const int number = m_table.Slots()[size_t(m_selected)].number;
    const RTLogTable before = m_table;
    m_table.RestartLog(m_selected, RealTimeLog::NewUniqueId(), int64_t(Now()));
    if (const int written = m_table.WriteLogTable(m_files, true); written != 1) {
        TableNotStored(before, written);
        return;
    }
    Arm(number);
}

void CRTLoggerDlg::OnDeleteLog()
{
    if (m_selected < 0)
        return;
    // Nothing is written unless the operator answers Yes.
    if (Text(219, "Are you sure you want to delete this log?", MB_YESNO) != IDYES)
        return;
    // The log's data is deleted on the instrument first; the slot is cleared in memory and the
    // list rebuilt only after that returns 1.
    const int slot = m_selected;
    if (const int written = m_table.DeleteLogData(m_files, m_table.Slots()[size_t(slot)].number);
        written != 1) {
        TableNotStored(m_table, written);
        return;
    }
    m_table.ClearSlot(slot);
    // A cleared slot may make room for a new log again.
    m_new->setEnabled(m_table.LogCount() < RealTimeLog::kMaxLogs);
    FillList();
}

void CRTLoggerDlg::OnDownloadLog()
{
    if (m_selected < 0)
        return;
    // The database was held by another program when the page started, or is now.
    if (!m_database.IsOpen() && OpenDatabase() != 1)
        return;
    // A copy of the entry is handed to the download.
    const RTLogEntry log = m_table.Slots()[size_t(m_selected)];
    // The page is disabled and its controls hidden for the whole transfer, which runs inside
    // DownloadRealTimeLog and reports to the progress window; the window is deleted and the page
    // restored before any outcome is shown.
    setEnabled(false);
    ShowControls(false);
    m_progress = new CProgressChild(this, CProgressChild::ModeTransfer, 0, &m_loggers);
    const RTLogDownloadResult result =
        DownloadRealTimeLog(m_loggers, m_files, m_database, log, m_progress->Reporter(), Now());
    delete m_progress;
    m_progress = nullptr;
    setEnabled(true);
    ShowControls(true);
    // A lost link ends the page, a failed transfer keeps it open for another try, and a complete
    // one leads on to saving the CSV.
    switch (result.outcome) {
    case RTLogDownloadResult::kLinkLost:
        FailAndEnd();
        return;
    case RTLogDownloadResult::kFailed:
        Text(173, "Data transfer failed", MB_OK | MB_ICONERROR);
        return;
    case RTLogDownloadResult::kComplete:
        SaveDownload(result.csvPath);
        return;
    }
}

void CRTLoggerDlg::SaveDownload(const std::string& csvPath)
{
    // csvPath is a temporary file, removed once the loop ends, whether the download was saved or
    // discarded.
    const QString temporary = QString::fromStdString(csvPath);
    const QString filter =
        LanguageText(this, 220, QStringLiteral("Velora Real-Time Log")) + QStringLiteral(" (*.csv)");
    QString folder = QString::fromStdString(m_lastFolder);
    // Loops until the copy succeeds or the operator confirms discarding; a cancelled save dialog
    // answered No opens the save dialog again.
    for (;;) {
        // The proposed name is worked out again on each pass, in the folder the last save went to.
        const QString path = ChooseSavePath(folder, ProposedCsvName(folder), filter);
        if (path.isEmpty()) {
            if (Text(232, "Are you sure you wish to discard this download?", MB_YESNO) == IDYES)
                break;
            continue;
        }
        const QString error = CopyReplacing(temporary, path);
        if (!error.isEmpty()) {
            // The download is kept: the operator picks another place or discards it.
            ShowText(LanguageText(this, 173, QStringLiteral("Data transfer failed")) + QStringLiteral("\n") +
                         path + QStringLiteral(": ") + error,
                     MB_OK | MB_ICONERROR);
            continue;
        }
        Text(172, "Data transfer complete", MB_OK);
        // The saved file's folder becomes the start folder of the next save, kept in the caller's
        // string through m_lastFolder.
        folder = QFileInfo(path).absolutePath();
        m_lastFolder = folder.toStdString();
        OpenFolder(folder);
        break;
    }
    QFile::remove(temporary);
}

void CRTLoggerDlg::OnBack()
{
    reject();
}

void CRTLoggerDlg::reject()
{
    // The closing steps run once; paths that already ended the page set m_ending first, so their
    // own cleanup is not repeated here.
    if (!m_ending) {
        m_ending = true;
        // Leaving writes the table once more (its result does not hold the page) and frees the
        // instrument for the next page.
        m_table.WriteLogTable(m_files, false);
        m_link.CloseDevice();
        m_table.Free();
        m_database.Close();
    }
    QDialog::reject();
}

QString CRTLoggerDlg::ProposedCsvName(const QString& folder)
{
    const QDir dir(folder);
    // Tries RTLOG001.csv, RTLOG002.csv and so on, and a name counts as free only if nothing exists
    // there and no symbolic link has it, dangling or not. From 1000 the number grows to more
    // digits, and once all 99999 names are taken the plain RTLOG.csv is proposed.
    for (int n = 1; n < 100000; ++n) {
        const QString name = QString::asprintf("RTLOG%03d.csv", n);
        if (!QFileInfo::exists(dir.filePath(name)) && !QFileInfo(dir.filePath(name)).isSymLink())
            return name;
    }
    return QStringLiteral("RTLOG.csv");
}

int CRTLoggerDlg::Text(int number, const char* fallback, unsigned type)
{
    // Looks up text `number` in the language table with `fallback`, shows it in a box of the given
    // type under the page caption, and returns the box's answer.
    return ShowText(LanguageText(this, number, QString::fromLatin1(fallback)), type);
}

int CRTLoggerDlg::ShowText(const QString& text, unsigned type)
{
    return ShowMessage(this, text, CaptionText(), type);
}

bool CRTLoggerDlg::AskDescription(QString& description)
{
    CLogDescriptionDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    description = dialog.GetDescription();
    return true;
}

QString CRTLoggerDlg::ChooseSavePath(const QString& folder, const QString& proposedName,
                                     const QString& filter)
{
    // Save mode with any file name; a name typed without a suffix gets .csv, and the proposed name
    // is preselected.
    QFileDialog dialog(this, CaptionText(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(proposedName);
    const CDialogKeys keys(this); // Enter saves, Esc cancels
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when nothing was selected, which SaveDownload treats as a
    // cancel.
    return dialog.selectedFiles().value(0);
}

void CRTLoggerDlg::OpenFolder(const QString& folder)
{
    // Only the NotAsRoot outcome is reported, with the folder in native separators; other outcomes
    // of the desktop opening show nothing.
    torvo::OpenWithDesktop(folder, this, [this, folder](torvo::DesktopOpening opening) {
        if (opening == torvo::DesktopOpening::NotAsRoot)
            ShowText(LanguageText(this, 483,
                                  QStringLiteral("Torvo runs as root and starts no program of the desktop. "
                                                 "The log is saved in the folder\n%1"))
                         .arg(QDir::toNativeSeparators(folder)),
                     MB_OK);
    });
}

std::time_t CRTLoggerDlg::Now() const
{
    // Wall-clock seconds, virtual like the other operator-side calls, so a subclass can fix the
    // time used for new logs, restarts, downloads and the database.
    return std::time(nullptr);
}
