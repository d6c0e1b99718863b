// The real-time logger page against the simulated instrument: the list, the four commands and the
// ways out, with an operator who answers the boxes and dialogs from a script.
#include "ui/DataLoggerPageFixture.h"

#include "link/RTLogDatabase.h"
#include "link/RealTimeLog.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CSmallButton.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "support/TestLanguage.h"
#include "torvo/ui/pages/CLogDescriptionDlg.h"
#include "torvo/ui/pages/CRTLoggerDlg.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

// Returned by Now() on the scripted page, so start times written for new and overwritten logs can
// be compared exactly.
constexpr std::time_t kNow = 1'800'000'000;

// Replaces the page's message boxes, description dialog, save dialog, folder browser and clock
// with scripted answers, and records what each was shown so a test can check it afterwards.
class ScriptedLoggerPage : public CRTLoggerDlg
{
  public:
    using CRTLoggerDlg::CRTLoggerDlg;

    std::vector<QString> texts;
    std::deque<int> answers;       // to Yes/No boxes; Yes when none is left
    std::deque<QString> savePaths; // empty: the save dialog cancelled
    std::vector<QString> proposed; // names the save dialog proposed
    std::vector<QString> opened;   // folders shown in the file browser
    QString description = QStringLiteral("Boiler east");
    bool describe = true;

  protected:
    // Every text is recorded; only boxes whose low style bits are MB_YESNO take an answer from the
    // queue, all others get IDOK. With the queue empty the answer is IDYES, so tests that confirm
    // every question leave answers empty.
    int ShowText(const QString& text, unsigned type) override
    {
        texts.push_back(text);
        if ((type & 0x0F) != MB_YESNO)
            return IDOK;
        if (answers.empty())
            return IDYES;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Leaving describe false makes the description step count as cancelled.
    bool AskDescription(QString& text) override
    {
        text = description;
        return describe;
    }
    // The proposed name is kept even when the queue is empty and an empty path is returned, so
    // tests can count how often the dialog appeared.
    QString ChooseSavePath(const QString&, const QString& name, const QString&) override
    {
        proposed.push_back(name);
        if (savePaths.empty())
            return {};
        const QString p = savePaths.front();
        savePaths.pop_front();
        return p;
    }
    void OpenFolder(const QString& folder) override { opened.push_back(folder); }
    std::time_t Now() const override { return kNow; }
};

// Builds count records of 12 bytes each: a 4-byte index from 1, then two floats copied in host
// byte order. Samples(3) is 36 bytes with first values 25.25, 0 and 25.75; record 2's zero is what
// the CSV shows as "No Signal".
std::vector<uint8_t> Samples(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 1; i <= count; ++i) {
        const float first = i == 2 ? 0.0f : 25.0f + 0.25f * float(i);
        const float second = 80.0f;
        uint8_t s[12];
        std::memcpy(s, &i, 4);
        std::memcpy(s + 4, &first, 4);
        std::memcpy(s + 8, &second, 4);
        bytes.insert(bytes.end(), s, s + 12);
    }
    return bytes;
}

// A simulated-instrument fault that fails the transfer of the given chunk number, carried in
// value.
torvo::sim::SimFault FailingChunk(uint32_t chunk)
{
    torvo::sim::SimFault f;
    f.kind = torvo::sim::SimFaultKind::FailChunk;
    f.command = 0xA0;
    f.sub = 0xA6;
    f.value = chunk;
    return f;
}

// The widget as it is drawn, for a person to look at.
void Grab(QWidget* w, const char* path)
{
    // Several event passes let layout and painting finish before the grab; the saved images are
    // only written, never compared.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QString::fromLatin1(path)));
}

// Read in binary so the CSV's \r\n line ends reach the comparison unchanged.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RealTimeLoggerPageTest : public LoggerPageTest
{
  protected:
    // Logs with their sample files, in a table under index 0; start times given per log.
    void PutLogs(const std::vector<std::pair<int, int64_t>>& logs)
    {
        // Each log gets uniqueId 100 plus its number (log 1 is 101, as later tests expect) and
        // three samples, 36 bytes. The table is written as index 0 and the switch file {0, 0}
        // points at it.
        std::vector<RTLogEntry> entries;
        for (const auto& [number, start] : logs) {
            RTLogEntry e;
            e.number = uint8_t(number);
            e.uniqueId = 100u + uint32_t(number);
            e.description = u"Log " + QString::number(number).toStdU16String();
            e.startTime = start;
            entries.push_back(e);
            Put(RealTimeLog::SampleFileName(number), Samples(3));
        }
        Put(RealTimeLog::TableFileName(0), RealTimeLog::BuildTable(entries));
        Put(RealTimeLog::kSwitchFile, {0, 0});
    }
    std::unique_ptr<ScriptedLoggerPage> Page()
    {
        Instrument()->CloseDevice(); // the page opens the instrument itself
        controls::ProvideEnvironment(main, &LoadedLanguage());
        // Downloads keep their database under dir/data/RTL; the save dialog starts from
        // lastFolder.
        return std::make_unique<ScriptedLoggerPage>(access, Instrument()->Files(), Instrument()->Loggers(),
                                                    (dir / "data" / "RTL").string(), lastFolder, &main);
    }
    // Reads one column's text row by row; every listed row must have an item in that column.
    std::vector<QString> Column(const CRTLoggerDlg& page, int column) const
    {
        std::vector<QString> values;
        for (int row = 0; row < page.List()->rowCount(); ++row)
            values.push_back(page.List()->item(row, column)->text());
        return values;
    }
    // The switch file's first byte picks the current table file, so after a new log sets it to {1,
    // 0} table 1 is read; with no switch file table 0 is used. An unparsable table gives nullopt.
    std::optional<std::vector<RTLogEntry>> CurrentTable() const
    {
        const auto sw = File(RealTimeLog::kSwitchFile);
        return RealTimeLog::ParseTable(File(RealTimeLog::TableFileName(sw.empty() ? 0 : sw[0])));
    }
    std::string lastFolder = (dir / "saved").string();
};

TEST_F(RealTimeLoggerPageTest, ListsTheLogsOldestFirstAndNewArmsTheLowestFreeNumber)
{
    // Start times order the list: log 2 (1000), log 4 (2000), log 1 (3000); numbers 1, 2 and 4 are
    // used, so New takes 3.
    PutLogs({{1, 3000}, {2, 1000}, {4, 2000}});
    Put("RTLOG05.dat", Samples(1)); // not in the table: not shown
    auto page = Page();
    ASSERT_TRUE(page->Start());
    EXPECT_EQ(Column(*page, 0), (std::vector<QString>{"Log 2", "Log 4", "Log 1"}));
    EXPECT_EQ(page->List()->columnCount(), 3);
    // The first item is selected, so the log commands are ready.
    EXPECT_TRUE(page->OverwriteButton()->isEnabled());
    EXPECT_TRUE(page->NewButton()->isEnabled());

    page->OnNewLog();
    EXPECT_EQ(page->result(), QDialog::Accepted);
    // Log.ini {1, 3} arms log 3, and the new table is written as index 1, which the switch now
    // names.
    EXPECT_EQ(File("Log.ini"), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(File(RealTimeLog::kSwitchFile), (std::vector<uint8_t>{1, 0}));
    const auto table = CurrentTable();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 4u);
    const RTLogEntry& added = table->back();
    EXPECT_EQ(added.number, 3);
    EXPECT_EQ(added.description, u"Boiler east");
    EXPECT_EQ(added.startTime, kNow);
    EXPECT_NE(added.uniqueId, 0u);
    EXPECT_EQ(page->texts,
              std::vector<QString>{LoadedText(226, "Real-time logging activated. Please disconnect "
                                                   "the Velora Torvo device from the computer.")});
}

// A table the instrument does not take: the page says so in one line, shows what the instrument
// still holds and stays for another try; nothing is armed or deleted.
TEST_F(RealTimeLoggerPageTest, ATableNotStoredIsToldAndThePageStays)
{
    // Each action runs against a freshly filled instrument; the checks after the fault are the
    // same for all three.
    for (const char* action : {"new", "overwrite", "delete"}) {
        SCOPED_TRACE(action);
        Start();
        PutLogs({{1, 1000}, {2, 2000}});
        auto page = Page();
        ASSERT_TRUE(page->Start());
        const auto ids = [&] {
            std::vector<std::pair<uint32_t, int64_t>> out;
            if (const auto table = CurrentTable())
                for (const RTLogEntry& e : *table)
                    out.emplace_back(e.uniqueId, e.startTime);
            return out;
        };
        const auto before = ids();
        ASSERT_EQ(before.size(), 2u);
        const std::vector<QString> listed = Column(*page, 0);
        // No file is created from now on.
        sim->AddFault({torvo::sim::SimFaultKind::ShortReply, 0xA0, 0xA2, 0, 0, 1});
        const std::string what = action;
        if (what == "new") {
            page->OnNewLog();
        } else {
            ASSERT_TRUE(page->SelectLog(2));
            if (what == "overwrite")
                page->OnRestartLog();
            else
                page->OnDeleteLog(); // answered Yes
        }
        sim->ClearFaults();
        // The one-line notice is a CCommentDlg child of the page, still up when the action
        // returns.
        const auto* notice = page->findChild<CCommentDlg*>();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->IsUp());
        EXPECT_EQ(notice->text, UnstoredText(page.get(), Unstored::RealTimeTable, WriteFailure::NoAnswer));
        EXPECT_NE(page->result(), QDialog::Accepted);
        EXPECT_EQ(Instrument()->IsSessionOpen(), 1) << "the page goes on";
        EXPECT_EQ(Column(*page, 0), listed);
        EXPECT_EQ(ids(), before);
        // Either no Log.ini exists or its first byte is not 1.
        EXPECT_FALSE(sim->Files().Exists("Log.ini") && File("Log.ini")[0] == 1) << "nothing armed";
        EXPECT_TRUE(sim->Files().Exists(RealTimeLog::SampleFileName(2)));
        // The page is destroyed before the next pass builds another.
        page.reset();
    }
}

TEST_F(RealTimeLoggerPageTest, OverwriteKeepsNumberAndDescriptionAndMarksTheSwitchUnconfirmed)
{
    PutLogs({{1, 1000}, {2, 2000}});
    auto page = Page();
    ASSERT_TRUE(page->Start());
    ASSERT_TRUE(page->SelectLog(2));
    page->OnRestartLog();
    EXPECT_EQ(page->result(), QDialog::Accepted);
    // Log.ini {1, 2} arms log 2; the second switch byte 1 is what marks the switch as unconfirmed
    // here.
    EXPECT_EQ(File("Log.ini"), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(File(RealTimeLog::kSwitchFile), (std::vector<uint8_t>{1, 1}));
    const auto table = CurrentTable();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ((*table)[0].uniqueId, 101u); // the other log is unchanged
    EXPECT_EQ((*table)[0].startTime, 1000);
    EXPECT_EQ((*table)[1].number, 2);
    EXPECT_EQ((*table)[1].description, u"Log 2");
    // Overwrite keeps number and description but gives a new unique id and kNow as start.
    EXPECT_NE((*table)[1].uniqueId, 102u);
    EXPECT_EQ((*table)[1].startTime, kNow);
    EXPECT_TRUE(File("RTLOG02.dat").size() == 36u); // the instrument starts it anew, not the page
}

TEST_F(RealTimeLoggerPageTest, DeleteAsksThenRemovesTheSamplesAndTheEntryAndBackClosesTheLink)
{
    std::vector<std::pair<int, int64_t>> logs;
    // Thirty logs fill the table, so New starts disabled; after one delete leaves 29 it is enabled
    // again.
    for (int n = 1; n <= 30; ++n)
        logs.push_back({n, n});
    PutLogs(logs);
    auto page = Page();
    ASSERT_TRUE(page->Start());
    EXPECT_FALSE(page->NewButton()->isEnabled());
    ASSERT_TRUE(page->SelectLog(7));
    // The first delete is declined; the second uses the default Yes, so texts holds both
    // confirmations.
    page->answers = {IDNO};
    page->OnDeleteLog();
    EXPECT_EQ(File("RTLOG07.dat").size(), 36u);
    EXPECT_EQ(page->List()->rowCount(), 30);

    ASSERT_TRUE(page->SelectLog(7));
    page->OnDeleteLog(); // Yes
    EXPECT_FALSE(sim->Files().Exists("RTLOG07.dat"));
    EXPECT_EQ(page->List()->rowCount(), 29);
    EXPECT_TRUE(page->NewButton()->isEnabled());
    EXPECT_FALSE(page->DeleteButton()->isEnabled()); // the refilled list has no selection
    EXPECT_EQ(page->texts.size(), 2u);

    page->OnBack();
    // Back rejects the dialog and closes the session it opened.
    EXPECT_EQ(page->result(), QDialog::Rejected);
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
    const auto table = CurrentTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 29u);
    for (const RTLogEntry& e : *table)
        EXPECT_NE(e.number, 7);
}

TEST_F(RealTimeLoggerPageTest, DownloadSavesTheCsvAndASaveThatFailsIsOfferedAgain)
{
    PutLogs({{3, 1000}});
    fs::create_directories(lastFolder);
    // RTLOG001 and RTLOG002 exist, so the lowest free name proposed is RTLOG003.csv.
    std::ofstream(fs::path(lastFolder) / "RTLOG001.csv") << "old";
    std::ofstream(fs::path(lastFolder) / "RTLOG002.csv") << "old";
    auto page = Page();
    ASSERT_TRUE(page->Start());
    ASSERT_TRUE(page->SelectLog(3));
    const QString target = QString::fromStdString((fs::path(lastFolder) / "RTLOG001.csv").string());
    // The first path is in folders that do not exist, so the save fails and the dialog is offered
    // again; the second overwrites RTLOG001.csv.
    page->savePaths = {QString::fromStdString((dir / "no" / "such" / "x.csv").string()), target};
    page->OnDownloadLog();

    EXPECT_EQ(page->proposed, (std::vector<QString>{"RTLOG003.csv", "RTLOG003.csv"}));
    ASSERT_EQ(page->texts.size(), 2u);
    EXPECT_TRUE(page->texts[0].startsWith(LoadedText(173, "Data transfer failed")))
        << page->texts[0].toStdString();
    EXPECT_EQ(page->texts[1], LoadedText(172, "Data transfer complete"));
    // Each line is index, first value with two decimals, second value; the zero sample reads "No
    // Signal".
    EXPECT_EQ(ReadText(target.toStdString()), "1,25.25,80.00\r\n2,No Signal,80.00\r\n3,25.75,80.00\r\n");
    // After success the folder of the saved file is shown once.
    EXPECT_EQ(page->opened, std::vector<QString>{QString::fromStdString(lastFolder)});
    // The partial file is gone and no download is left to continue.
    for (const auto& entry : fs::directory_iterator(dir / "data" / "RTL"))
        EXPECT_EQ(entry.path().filename(), RTLogDatabase::kFileName);
    EXPECT_TRUE(page->List()->isVisible() || !page->isVisible());
    EXPECT_TRUE(page->isEnabled());
}

TEST_F(RealTimeLoggerPageTest, CancellingTheSaveAsksAndNoShowsTheDialogAgain)
{
    PutLogs({{1, 1000}});
    auto page = Page();
    ASSERT_TRUE(page->Start());
    // Cancelling the save asks to discard: No shows the save dialog again, its second cancel is
    // answered Yes and the download is dropped.
    page->answers = {IDNO, IDYES};
    page->OnDownloadLog();
    EXPECT_EQ(page->proposed.size(), 2u);
    EXPECT_EQ(page->texts,
              (std::vector<QString>{LoadedText(232, "Are you sure you wish to discard this download?"),
                                    LoadedText(232, "Are you sure you wish to discard this download?")}));
    for (const auto& entry : fs::directory_iterator(dir / "data" / "RTL"))
        EXPECT_EQ(entry.path().filename(), RTLogDatabase::kFileName);
}

TEST_F(RealTimeLoggerPageTest, AnInterruptedDownloadIsKeptAndALostInstrumentEndsThePage)
{
    PutLogs({{1, 1000}});
    // Four hundred samples give enough chunks for chunk 20 to be reached before the end.
    Put("RTLOG01.dat", Samples(400));
    auto page = Page();
    ASSERT_TRUE(page->Start());
    sim->AddFault(FailingChunk(20));
    page->OnDownloadLog();
    EXPECT_EQ(page->texts, std::vector<QString>{LoadedText(173, "Data transfer failed")});
    EXPECT_EQ(Instrument()->IsSessionOpen(), 1); // the page goes on
    EXPECT_TRUE(page->DownloadButton()->isVisibleTo(page.get()));

    // The instrument goes away: the page says so, ends, and leaves the link closed.
    page->texts.clear();
    sim->Unplug();
    page->OnDownloadLog();
    EXPECT_EQ(page->texts, std::vector<QString>{LoadedText(234, "USB Connection Failed!")});
    EXPECT_EQ(page->result(), QDialog::Rejected);
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
}

TEST_F(RealTimeLoggerPageTest, WithoutAnInstrumentOrWithADamagedTableThePageEndsAtOnce)
{
    // Three bytes that do not parse as a table: the page ends, says so once, leaves the file as it
    // was and closes the session.
    Put(RealTimeLog::TableFileName(0), {5, 1, 2});
    auto page = Page();
    EXPECT_FALSE(page->Start());
    ASSERT_EQ(page->texts.size(), 1u);
    EXPECT_EQ(File(RealTimeLog::TableFileName(0)), (std::vector<uint8_t>{5, 1, 2}));
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);

    sim->Unplug();
    page = Page();
    EXPECT_FALSE(page->Start());
    EXPECT_EQ(page->texts, std::vector<QString>{LoadedText(234, "USB Connection Failed!")});
}

TEST_F(RealTimeLoggerPageTest, ADamagedTableOrAnUnusableDatabaseIsToldInTheChosenLanguage)
{
    ASSERT_NO_FATAL_FAILURE(controls_test::LoadProgramLanguage());
    torvo::CLDBReader& db = torvo::LanguageDb();
    const struct {
        const char16_t* language;
        const char* table;
        const char* database;
        const char* whatToDo;
    } cases[] = {
        {u"English", "The instrument's table of real-time logs is damaged", "The database of real-time log",
         "Move or rename it"},
        {u"Deutsch", "Die Tabelle der Echtzeit-Logs im Gerät ist beschädigt",
         "Die Datenbank der Echtzeit-Log", "verschieben oder umbenennen"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(db.SelectLanguage(c.language));
        Put(RealTimeLog::TableFileName(0), {5, 1, 2});
        auto page = Page();
        EXPECT_FALSE(page->Start());
        ASSERT_EQ(page->texts.size(), 1u);
        EXPECT_TRUE(page->texts[0].startsWith(QString::fromUtf8(c.table))) << page->texts[0].toStdString();

        // A download database that is not a file: the reason follows the language's text.
        const fs::path folder = dir / "data" / "RTL";
        fs::remove_all(folder);
        // A folder named RTLDB.mdb stands where the database file would be; the message must name
        // it, and the folder must stay in place.
        fs::create_directories(folder / "RTLDB.mdb");
        page = Page();
        EXPECT_FALSE(page->Start());
        ASSERT_EQ(page->texts.size(), 1u);
        EXPECT_TRUE(page->texts[0].startsWith(QString::fromUtf8(c.database))) << page->texts[0].toStdString();
        EXPECT_TRUE(page->texts[0].contains(QString::fromUtf8(c.whatToDo))) << page->texts[0].toStdString();
        EXPECT_TRUE(page->texts[0].contains(QStringLiteral("RTLDB.mdb")));
        EXPECT_TRUE(fs::is_directory(folder / "RTLDB.mdb")) << "the folder was moved";
        fs::remove_all(folder);
    }
    // The first language is selected again so later tests see the default.
    db.SelectLanguage(db.LanguageName(0));
}

// The list writes the start date as the chosen language writes dates.
TEST_F(RealTimeLoggerPageTest, StartDatesAreWrittenInTheLanguagesForm)
{
    ASSERT_NO_FATAL_FAILURE(controls_test::LoadProgramLanguage());
    torvo::CLDBReader& db = torvo::LanguageDb();
    const int64_t start = 1797292800; // mid-December 2026
    const QDate date = QDateTime::fromSecsSinceEpoch(start).date();
    const struct {
        const char16_t* language;
        QString date;
    } cases[] = {
        {u"English", date.toString(QStringLiteral("dd/MM/yyyy"))},
        {u"Deutsch", date.toString(QStringLiteral("dd.MM.yyyy"))},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(db.SelectLanguage(c.language));
        PutLogs({{1, start}});
        auto page = Page();
        ASSERT_TRUE(page->Start());
        EXPECT_EQ(Column(*page, 1), std::vector<QString>{c.date});
        page.reset();
    }
    db.SelectLanguage(db.LanguageName(0));
}

TEST_F(RealTimeLoggerPageTest, ADamagedDownloadDatabaseIsReplacedAndALockedOneIsNamed)
{
    PutLogs({{1, 1000}});
    const fs::path folder = dir / "data" / "RTL";
    fs::create_directories(folder);
    const fs::path database = folder / RTLogDatabase::kFileName;
    // A file with the SQLite header followed by junk counts as damaged: it is renamed with a
    // ".damaged-" part and a new database is made.
    std::ofstream(database, std::ios::binary) << "SQLite format 3" << std::string(200, '\x7f');
    auto page = Page();
    ASSERT_TRUE(page->Start());
    ASSERT_EQ(page->texts.size(), 1u);
    EXPECT_TRUE(
        page->texts[0].startsWith(QStringLiteral("The database of interrupted real-time log downloads")));
    EXPECT_TRUE(page->texts[0].contains(QStringLiteral(".damaged-")));
    EXPECT_EQ(page->List()->rowCount(), 1);
    // The download goes on with the new database: an interrupted one can be resumed again.
    Put("RTLOG01.dat", Samples(400));
    sim->AddFault(FailingChunk(20));
    page->OnDownloadLog();
    // The check database is opened only after Back, once the page has let the file go; log 1's
    // unique id 101 has one row.
    RTLogDatabase check;
    page->OnBack();
    ASSERT_EQ(check.Open(folder.string(), kNow, nullptr), RTLogDatabase::kOpened);
    EXPECT_EQ(check.RowsOf(101).size(), 1u);

    // Another program holds the database: the page says so and runs, only a download is refused
    // while the database is held; once it is free the download goes on.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
    // An exclusive transaction held by another connection locks the database until the rollback
    // below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    page = Page();
    ASSERT_TRUE(page->Start());
    ASSERT_EQ(page->texts.size(), 1u);
    EXPECT_TRUE(page->texts[0].contains(QStringLiteral("in use by another program")));
    EXPECT_EQ(page->List()->rowCount(), 1);
    ASSERT_TRUE(page->SelectLog(1));
    page->OnDownloadLog();
    ASSERT_EQ(page->texts.size(), 2u);
    EXPECT_TRUE(page->texts[1].contains(QStringLiteral("in use by another program")));
    // The refusal comes before the save dialog, so no name was proposed.
    EXPECT_TRUE(page->proposed.empty()) << "a download ran";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    page->savePaths = {QString::fromStdString((dir / "saved.csv").string())};
    page->OnDownloadLog();
    EXPECT_EQ(page->proposed.size(), 1u);
    EXPECT_EQ(ReadText(dir / "saved.csv").substr(0, 2), "1,");
    page->OnBack();
}

TEST_F(RealTimeLoggerPageTest, NoTableOnTheInstrumentGivesAnEmptyOneAndTheCloseBoxLeavesAsBack)
{
    auto page = Page();
    ASSERT_TRUE(page->Start());
    // With no table the page writes an empty one, the single byte 0, and with no rows Download
    // stays disabled.
    EXPECT_EQ(File(RealTimeLog::TableFileName(0)), std::vector<uint8_t>{0});
    EXPECT_EQ(page->List()->rowCount(), 0);
    EXPECT_FALSE(page->DownloadButton()->isEnabled());
    page->describe = false;
    page->OnNewLog(); // cancelled description: nothing happens
    EXPECT_FALSE(sim->Files().Exists("Log.ini") && File("Log.ini")[0] == 1);
    page->show();
    // The close box ends the page as Back does: rejected and the session closed.
    page->close(); // the close box
    EXPECT_EQ(page->result(), QDialog::Rejected);
    EXPECT_EQ(Instrument()->IsSessionOpen(), 0);
}

TEST_F(RealTimeLoggerPageTest, ProposedNamesTakeTheLowestFreeNumber)
{
    fs::create_directories(dir / "p");
    const QString folder = QString::fromStdString((dir / "p").string());
    EXPECT_EQ(CRTLoggerDlg::ProposedCsvName(folder), "RTLOG001.csv");
    std::ofstream(dir / "p" / "RTLOG001.csv");
    std::ofstream(dir / "p" / "RTLOG003.csv");
    // With 001 and 003 present the lowest free three-digit number is 002.
    EXPECT_EQ(CRTLoggerDlg::ProposedCsvName(folder), "RTLOG002.csv");
}

TEST_F(RealTimeLoggerPageTest, DescriptionDialogTakesAtMostAHundredCharacters)
{
    CLogDescriptionDlg dialog(&main);
    EXPECT_EQ(dialog.size(), QSize(300, 160));
    dialog.Edit()->setPlainText(QString(130, u'x'));
    // The edit holds at most 100 characters, so 130 are cut to 100.
    EXPECT_EQ(dialog.Edit()->toPlainText().size(), 100);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetDescription(), QString(100, u'x'));
}

TEST_F(RealTimeLoggerPageTest, Screenshots)
{
    PutLogs({{1, 1'700'000'000}, {2, 1'700'090'000}, {4, 1'700'200'000}});
    auto page = Page();
    ASSERT_TRUE(page->Start());
    page->show();
    // Pictures for a person to look at; the test only checks that saving worked.
    Grab(page.get(), "/tmp/torvo-rtlogger-page.png");
    CLogDescriptionDlg dialog(page.get());
    dialog.Edit()->setPlainText(QStringLiteral("Boiler east, pipe 4"));
    dialog.show();
    Grab(&dialog, "/tmp/torvo-rtlogger-description.png");
    page->OnBack();
}

} // namespace
