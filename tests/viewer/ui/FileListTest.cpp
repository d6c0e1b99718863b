// The viewer's file list against real folders, the desktop clipboard format, the stand-in plug-in
// and the in-process simulated instrument.
#include "ViewerUiSupport.h"
#include "sim/InProcessUsb.h"
#include "support/InProcessInstrument.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/CViewerLink.h"
#include "viewer/PlugInHost.h"
#include "viewer/ViewerUsbLibrary.h"
#include "viewer/ui/CFileListCtrl.h"
#include "viewer/ui/ViewerCommands.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace torvo::sim;
namespace fs = std::filesystem;

namespace
{

using torvo::test::TempDir;
// Alias for the static TempDir::Read, called as Read(path) to get a file's contents for
// comparison.
const auto Read = &TempDir::Read;

// Pumps Qt events in 20 ms slices with a 2 ms sleep between checks, until done holds or ms runs
// out. Results from the list's background recognition only arrive through processEvents. The final
// done() call means a condition met at the very end still counts.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

class FileListTest : public ::testing::Test
{
  protected:
    FileListTest()
    {
        viewer_test::EnsureApp();
        // Without TORVO_BIN_DIR the language stays unloaded, and Make then skips the test.
        const char* bin = std::getenv("TORVO_BIN_DIR");
        if (bin)
            language.LoadFromFolder(bin);
        plugIns.LoadPlugIn({viewer_test::FakePlugInFolder("complete")});
        fs::create_directories(dir.Path() / "A");
        fs::create_directories(dir.Path() / "B");
        // Starts each test with an empty clipboard, so paste checks never see an earlier test's
        // files.
        QGuiApplication::clipboard()->clear();
    }
    ~FileListTest() override
    {
        // The list goes first, while the instrument link it may hold is still bound, and only then
        // is the USB library unloaded and the in-process registry reset.
        list.reset();
        torvo::viewer::UnloadUSBLibrary();
        InProcessUsbReset();
    }
    QString P(const std::string& rel) const { return QString::fromStdString((dir.Path() / rel).string()); }

    // Starts a simulated instrument whose storage lies under the temp folder. Each file holds its
    // own name as bytes, so "TFD_0001.tfd" reads back as "TFD_0001.tfd". It then binds the
    // in-process entry points and opens device 0.
    void Attach(const std::vector<std::string>& names)
    {
        SimSettings s;
        s.storageDir = (dir.Path() / "sim").string();
        fs::create_directories(s.storageDir);
        sim = std::make_shared<SimInstrument>(s);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        for (const std::string& n : names)
            ASSERT_TRUE(sim->Files().WriteAll(n, std::vector<uint8_t>(n.begin(), n.end())));
        InProcessUsbRegister(sim);
        ASSERT_TRUE(torvo::viewer::BindUSBEntryPoints(InProcessUsbEntryPoints()));
        ASSERT_GE(torvo::viewer::Instrument()->EnumerateDevices(), 1);
        ASSERT_EQ(torvo::viewer::Instrument()->OpenDevice(0), 1);
    }
    void Make()
    {
        // Without a loaded language no list is built; the language supplies the question and
        // message texts the tests compare.
        if (!language.IsLoaded())
            GTEST_SKIP() << "trvViewer.vlg not built";
        FileListContext c;
        c.language = &language;
        c.plugIns = &plugIns;
        // The list gets an instrument only after Attach has run; folder-only tests pass null.
        c.instrument = sim ? torvo::viewer::Instrument() : nullptr;
        c.cacheFolder = P("cache/TorvoDisk");
        c.title = "Velora Torvo Viewer";
        // Each question is recorded as "caption|text" and answered with the current value of
        // answer, which tests flip between calls.
        c.ask = [this](const QString& caption, const QString& text, DefaultAnswer) {
            questions << caption + "|" + text;
            return answer;
        };
        c.showMessage = [this](const QString&, const QString& text) { messages << text; };
        c.showComments = [this] { return comments; };
        // Only the paths the list hands to the plug-in are recorded here; other documents go
        // through openDocument.
        c.openInPlugIn = [this](const std::vector<std::u16string>& paths) {
            for (const auto& p : paths)
                opened << QString::fromStdU16String(p);
        };
        c.openDocument = [this](const QString& path) { documents << path; };
        list = std::make_unique<CFileListCtrl>(c);
        list->resize(600, 400);
    }
    // Waits until recognition has ended, because names and type texts are only final then.
    void List(const std::string& folder)
    {
        list->ListFolder(P(folder));
        ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
    }
    void ListInstrument()
    {
        list->ListInstrument();
        ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
    }
    QStringList Names() const
    {
        QStringList names;
        for (const CFileItem& item : list->Model().Items())
            names << item.displayName;
        return names;
    }
    // Clears the selection, then selects every row whose display name is in names. Names not shown
    // are ignored.
    void Select(const QStringList& names)
    {
        list->clearSelection();
        for (int row = 0; row < list->Model().rowCount(); ++row)
            if (names.contains(list->Model().Item(row).displayName))
                list->selectionModel()->select(list->Model().index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QByteArray Clip(const char* format) const
    {
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        // Gives an empty array when the clipboard has no data or lacks that format.
        return m ? m->data(format) : QByteArray();
    }
    // An empty argument leaves that format out, so a test can offer the file-manager format alone
    // or a bare uri-list alone. The clipboard takes ownership of the QMimeData.
    void SetClip(const QByteArray& gnome, const QByteArray& uris)
    {
        auto* m = new QMimeData;
        if (!gnome.isEmpty())
            m->setData("x-special/gnome-copied-files", gnome);
        if (!uris.isEmpty())
            m->setData("text/uri-list", uris);
        QGuiApplication::clipboard()->setMimeData(m);
    }

    torvo::test::TempDir dir;
    torvo::test::ScopedSettings shared;
    torvo::viewer::CViewerLanguage language;
    torvo::viewer::PlugInTable plugIns;
    std::shared_ptr<SimInstrument> sim;
    std::unique_ptr<CFileListCtrl> list;
    // Every question is answered yes until a test sets this to false.
    bool answer = true;
    // What showComments reports; only the comment test turns it on.
    bool comments = false;
    QStringList questions, messages, opened, documents;
};

} // namespace

TEST_F(FileListTest, ListsWhatThePlugInRecognisesAndSortsNumerically)
{
    // The plug-in recognises tfd and TDL. The doc, DOCX and pdf files are listed as documents, and
    // notes.txt is not listed.
    for (const char* name :
         {"rec10.tfd", "Rec2.TDL", "rec1.tfd", "notes.txt", "letter.doc", "report.DOCX", "report.pdf"})
        dir.Write(std::string("A/") + name, "x");
    // A folder and a named pipe with a record extension are created, and neither appears in the
    // expected list, so only regular files are shown.
    fs::create_directories(dir.Path() / "A/folder.tfd");
    ASSERT_EQ(::mkfifo((dir.Path() / "A/pipe.tfd").c_str(), 0600), 0);
    Make();
    List("A");
    // Names sort case-insensitively and numerically, so rec1 comes before Rec2, which comes before
    // rec10.
    EXPECT_EQ(Names(),
              (QStringList{"letter.doc", "rec1.tfd", "Rec2.TDL", "rec10.tfd", "report.DOCX", "report.pdf"}));
    // Rows follow the sorted order: 0 is letter.doc, 1 is rec1.tfd, 4 is report.DOCX and 5 is
    // report.pdf. The DOCX file shares the doc type text.
    EXPECT_EQ(list->Model().Item(0).typeColumn, QStringLiteral("Microsoft Word\u00AE"));
    EXPECT_EQ(list->Model().Item(1).typeColumn, "Velora Torvo Settings");
    EXPECT_EQ(list->Model().Item(4).typeColumn, QStringLiteral("Microsoft Word\u00AE"));
    EXPECT_EQ(list->Model().Item(5).typeColumn, "PDF Document");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->SelectedPaths(), QStringList{P("A/letter.doc")}) << "row 0 selected once recognised";

    // Clicking the name column while it is sorted ascending reverses the order.
    list->OnColumnClick(0);
    EXPECT_EQ(Names(),
              (QStringList{"report.pdf", "report.DOCX", "rec10.tfd", "Rec2.TDL", "rec1.tfd", "letter.doc"}));
    // Date: newest first on the first click.
    fs::last_write_time(dir.Path() / "A/rec1.tfd", fs::file_time_type::clock::now() + std::chrono::hours(1));
    // The list is read again after rec1.tfd's time moves an hour ahead, so the model holds the new
    // date.
    List("A");
    // The first click on the date column sorts newest first, which puts rec1.tfd at the top.
    list->OnColumnClick(2);
    EXPECT_EQ(list->Sort(), torvo::viewer::SortMode::DateDown);
    // A column carries a sort arrow when its header has a decoration icon.
    const auto arrow = [this](int column) {
        return !list->model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull();
    };
    EXPECT_TRUE(arrow(2));
    EXPECT_FALSE(arrow(0)) << "only the sort column carries an arrow";
    EXPECT_EQ(Names().front(), "rec1.tfd");

    // Opening hands records to the plug-in and documents (the reports too) to the desktop.
    Select({"rec1.tfd", "letter.doc", "report.DOCX", "report.pdf"});
    // Only rec1.tfd, the recognised record, reaches the plug-in. The three documents go to the
    // desktop.
    EXPECT_TRUE(list->OpenSelected());
    EXPECT_EQ(opened, QStringList{P("A/rec1.tfd")});
    // Sorted before comparing, so the check does not rest on the order in which documents were
    // handed over.
    documents.sort();
    EXPECT_EQ(documents, (QStringList{P("A/letter.doc"), P("A/report.DOCX"), P("A/report.pdf")}));
}

TEST_F(FileListTest, CommentsFollowTheTypeText)
{
    // 1578 bytes of 0x01. Replacing 22 bytes at offset 1556 puts "Weld 7" plus 16 NULs at the very
    // end, and the row shows that text in parentheses after the type.
    std::string record(1578, '\x01');
    record.replace(1556, 22, std::string("Weld 7") + std::string(16, '\0'));
    dir.Write("A/a.tfd", record);
    // Exactly 1556 bytes, ending where the comment text would begin; its row shows the type text
    // alone.
    dir.Write("A/b.tfd", std::string(1556, '\x01'));
    comments = true;
    Make();
    List("A");
    ASSERT_EQ(Names(), (QStringList{"a.tfd", "b.tfd"}));
    EXPECT_EQ(list->Model().Item(0).typeColumn, "Velora Torvo Settings (Weld 7)");
    EXPECT_EQ(list->Model().Item(1).typeColumn, "Velora Torvo Settings");
}

TEST_F(FileListTest, LateResultsOfAnOldListingAreDropped)
{
    dir.Write("A/a.doc", "x");
    dir.Write("B/b.tfd", "x");
    Make();
    // This listing is started without waiting, so its results are still queued when B is listed.
    list->ListFolder(P("A"));
    QThread::msleep(300); // A's worker has finished; its results wait in the queue
    List("B");
    ASSERT_EQ(Names(), QStringList{"b.tfd"});
    // A's row 0 was letter.doc, so B's row 0 would be marked word and typed as a document if A's
    // late results were applied.
    EXPECT_FALSE(list->Model().Item(0).word) << "A's row 0 was a Word document";
    EXPECT_EQ(list->Model().Item(0).typeColumn, "Velora Torvo Settings");
}

TEST_F(FileListTest, WatchingListsAgainWhenNamesChangeNotContents)
{
    dir.Write("A/a.tfd", "x");
    Make();
    List("A");
    // Listings counts how many times the folder has been read; each check below compares against
    // this value.
    const int before = list->Listings();
    dir.Write("A/b.tfd", "x");
    ASSERT_TRUE(WaitUntil([&] { return Names().contains("b.tfd"); }));
    // Creating a file leads to exactly one more listing.
    EXPECT_EQ(list->Listings(), before + 1);
    std::ofstream(dir.Path() / "A/a.tfd", std::ios::app) << "more";
    // Never true: this only pumps events for 500 ms so that any watcher notice has time to arrive.
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(list->Listings(), before + 1) << "a change of contents lists nothing again";
    // A rename changes names, so the list is read again and shows c.tfd in place of b.tfd.
    fs::rename(dir.Path() / "A/b.tfd", dir.Path() / "A/c.tfd");
    ASSERT_TRUE(WaitUntil([&] { return Names() == QStringList({"a.tfd", "c.tfd"}); }));
}

TEST_F(FileListTest, CopyAndPasteBetweenFoldersThroughTheDesktopClipboard)
{
    dir.Write("A/a.tfd", "record a");
    dir.Write("A/b.tfd", "record b");
    Make();
    List("A");
    Select({"a.tfd", "b.tfd"});
    list->CopyToClipboard(false);
    const QByteArray a = QUrl::fromLocalFile(P("A/a.tfd")).toEncoded();
    const QByteArray b = QUrl::fromLocalFile(P("A/b.tfd")).toEncoded();
    // The file-manager format is "copy" followed by one URL per line, with no trailing newline.
    // The uri-list ends every URL with CRLF, and a copy sets no KDE cut marker.
    EXPECT_EQ(Clip("x-special/gnome-copied-files"), "copy\n" + a + "\n" + b);
    EXPECT_EQ(Clip("text/uri-list"), a + "\r\n" + b + "\r\n");
    EXPECT_TRUE(Clip("application/x-kde-cutselection").isEmpty());

    List("B");
    ASSERT_TRUE(list->CanPaste());
    list->Paste();
    ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
    // B was empty, so nothing is asked about.
    EXPECT_EQ(Names(), (QStringList{"a.tfd", "b.tfd"}));
    EXPECT_EQ(Read(dir.Path() / "B/a.tfd"), "record a");
    EXPECT_EQ(Read(dir.Path() / "A/a.tfd"), "record a") << "a copy leaves the source";
    EXPECT_TRUE(questions.isEmpty());

    // Again: each file that is there already is asked about; No keeps it.
    dir.Write("A/a.tfd", "changed a");
    // Both a.tfd and b.tfd now exist in B, so each is asked about once, and No keeps B's older
    // a.tfd.
    answer = false;
    list->Paste();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Read(dir.Path() / "B/a.tfd"), "record a");

    // A cut from a file manager, with a file the list does not show: the record moves, the
    // other file stays on the clipboard, still to be cut.
    dir.Write("A/notes.txt", "n");
    dir.Write("A/c.tfd", "record c");
    const QByteArray c = QUrl::fromLocalFile(P("A/c.tfd")).toEncoded();
    const QByteArray notes = QUrl::fromLocalFile(P("A/notes.txt")).toEncoded();
    // Only the file-manager format, marked as a cut, naming c.tfd and a notes.txt that the list
    // does not show.
    SetClip("cut\n" + c + "\n" + notes, {});
    list->Paste();
    EXPECT_EQ(Read(dir.Path() / "B/c.tfd"), "record c");
    EXPECT_FALSE(fs::exists(dir.Path() / "A/c.tfd"));
    // After the move the clipboard still holds notes.txt as a cut, with the KDE cut marker set to
    // "1", and CanPaste is false.
    EXPECT_EQ(Clip("x-special/gnome-copied-files"), "cut\n" + notes);
    EXPECT_EQ(Clip("application/x-kde-cutselection"), "1");
    EXPECT_FALSE(list->CanPaste());

    // A bare uri-list (another program's) pastes as a copy.
    SetClip({}, "# list\r\n" + b + "\r\nhttp://example.org/x.tfd\r\n");
    // Removed first so the paste asks nothing, since answer is still false and No would keep the
    // old file.
    fs::remove(dir.Path() / "B/b.tfd");
    list->Paste();
    EXPECT_EQ(Read(dir.Path() / "B/b.tfd"), "record b");
    EXPECT_TRUE(fs::exists(dir.Path() / "A/b.tfd"));
}

TEST_F(FileListTest, PastingIntoTheSameFolderLeavesTheFileIntact)
{
    dir.Write("A/a.tfd", "record a");
    Make();
    List("A");
    Select({"a.tfd"});
    // Runs once as a copy and once as a cut. Each time the file keeps its contents, nothing is
    // asked or shown, and only a.tfd remains in the folder.
    for (bool cut : {false, true}) {
        list->CopyToClipboard(cut);
        list->Paste();
        EXPECT_EQ(Read(dir.Path() / "A/a.tfd"), "record a");
    }
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path() / "A"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.tfd"}) << "no temporary file left";
}

TEST_F(FileListTest, NothingIsPastedWhereThereIsNoFolder)
{
    dir.Write("A/a.tfd", "a");
    Attach({"TFD_0001.tfd"});
    Make();
    SetClip("copy\n" + QUrl::fromLocalFile(P("A/a.tfd")).toEncoded(), {});
    // The instrument is listed, so there is no folder to paste into.
    ListInstrument();
    list->Paste();
    // An empty path leaves the list with no folder either, and the second paste does nothing.
    list->ListFolder({});
    list->Paste();
    EXPECT_TRUE(sim->Files().Exists("TFD_0001.tfd"));
    EXPECT_FALSE(sim->Files().Exists("a.tfd"));
}

TEST_F(FileListTest, DeleteMovesToTheTrashAfterTheQuestion)
{
    // Sends the desktop trash into the temp folder, where the trash layout keeps the file under
    // files and a .trashinfo record under info.
    torvo::test::ScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
    dir.Write("A/a.tfd", "a");
    dir.Write("A/b.tfd", "b");
    Make();
    List("A");
    Select({"a.tfd"});
    answer = false;
    // The answer No leaves the file in place after one question.
    list->DeleteSelected();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(fs::exists(dir.Path() / "A/a.tfd"));

    answer = true;
    list->DeleteSelected();
    EXPECT_FALSE(fs::exists(dir.Path() / "A/a.tfd"));
    EXPECT_EQ(Read(dir.Path() / "data/Trash/files/a.tfd"), "a");
    EXPECT_TRUE(fs::exists(dir.Path() / "data/Trash/info/a.tfd.trashinfo"));
    ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
    EXPECT_EQ(Names(), QStringList{"b.tfd"});
}

TEST_F(FileListTest, InstrumentFilesOpenThroughThePerUserCache)
{
    // LOG_0001.tdl has a recognised extension yet is not listed.
    Attach({"TFD_0001.tfd", "TTH_0002.tth", "LOG_0001.tdl"});
    Make();
    ListInstrument();
    EXPECT_EQ(Names(), (QStringList{"TFD_0001.tfd", "TTH_0002.tth"})) << "archives are not listed";
    Select({"TFD_0001.tfd", "TTH_0002.tth"});
    EXPECT_TRUE(list->OpenSelected());
    // Instrument files are fetched into cacheFolder and opened from there. The copy holds the
    // file's name, as Attach wrote it.
    EXPECT_EQ(opened, (QStringList{P("cache/TorvoDisk/TFD_0001.tfd"), P("cache/TorvoDisk/TTH_0002.tth")}));
    EXPECT_EQ(Read(dir.Path() / "cache/TorvoDisk/TFD_0001.tfd"), "TFD_0001.tfd");
    // The cache folder grants read, write and search to its owner only.
    EXPECT_EQ(fs::status(dir.Path() / "cache/TorvoDisk").permissions() & fs::perms::all,
              fs::perms::owner_all);

    // Copy offers the cached copies; Cut is refused by the handler itself.
    QGuiApplication::clipboard()->setText("keep");
    // A cut of instrument files leaves the clipboard untouched, so the earlier text "keep"
    // survives.
    list->CopyToClipboard(true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
    list->CopyToClipboard(false);
    EXPECT_EQ(Clip("x-special/gnome-copied-files"),
              "copy\n" + QUrl::fromLocalFile(P("cache/TorvoDisk/TFD_0001.tfd")).toEncoded() + "\n" +
                  QUrl::fromLocalFile(P("cache/TorvoDisk/TTH_0002.tth")).toEncoded());

    // The cache goes with the list.
    list.reset();
    EXPECT_FALSE(fs::exists(dir.Path() / "cache/TorvoDisk"));
}

TEST_F(FileListTest, DeletingOnTheInstrumentAsksAndRemovesItFromItsStorage)
{
    Attach({"TFD_0001.tfd", "TFD_0002.tfd", "TTH_0003.tth"});
    Make();
    ListInstrument();
    Select({"TFD_0001.tfd"});
    // Fetched first, so the delete below must also remove the cached copy.
    ASSERT_FALSE(list->FetchToCache("TFD_0001.tfd").isEmpty());

    answer = false;
    list->DeleteSelected();
    ASSERT_EQ(questions.size(), 1);
    // One file uses text 17 as the question and several use text 18, each under the context's
    // title.
    EXPECT_EQ(questions[0], "Velora Torvo Viewer|" + QString::fromStdU16String(language.GetText(17)));
    EXPECT_TRUE(sim->Files().Exists("TFD_0001.tfd"));

    answer = true;
    list->DeleteSelected();
    EXPECT_FALSE(sim->Files().Exists("TFD_0001.tfd"));
    EXPECT_FALSE(fs::exists(dir.Path() / "cache/TorvoDisk/TFD_0001.tfd"));
    ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
    EXPECT_EQ(Names(), (QStringList{"TFD_0002.tfd", "TTH_0003.tth"}));

    Select({"TFD_0002.tfd", "TTH_0003.tth"});
    answer = false;
    list->DeleteSelected();
    EXPECT_EQ(questions.back(), "Velora Torvo Viewer|" + QString::fromStdU16String(language.GetText(18)));
    EXPECT_TRUE(sim->Files().Exists("TTH_0003.tth"));
}

// A file the instrument lists but cannot hand over whole (the link fails while it is read) is still
// on the instrument: the operator is told so, never that it is gone, and it stays listed. This holds
// for opening it and for copying it.
TEST_F(FileListTest, AnInstrumentFileThatCannotBeReadIsNotCalledGone)
{
    // Builds a fault of the given kind and sub on command 0xA0, with count 0 and value 1.
    const auto every = [](SimFaultKind kind, int sub) {
        SimFault f;
        f.kind = kind;
        f.command = 0xA0;
        f.sub = sub;
        f.count = 0;
        f.value = 1;
        return f;
    };
    const struct {
        const char* what;
        SimFault fault;
        bool copy;
    } cases[] = {{"a chunk fails while opening", every(SimFaultKind::FailChunk, 0xA6), false},
                 {"the open gets no answer while opening", every(SimFaultKind::NoReply, 0xA3), false},
                 {"a chunk comes short while copying", every(SimFaultKind::ShortReply, 0xA6), true}};
    Attach({"TFD_0001.tfd", "TFD_0002.tfd"});
    Make();
    // For each case: list again, select the first file, add the fault, open or copy, then clear
    // the fault. Exactly one message must name the file as unreadable, nothing may reach the
    // plug-in, and the file must stay on the instrument and in the list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListInstrument();
        Select({"TFD_0001.tfd"});
        messages.clear();
        sim->AddFault(c.fault);
        if (c.copy)
            list->CopyToClipboard(false);
        else
            list->OpenSelected();
        sim->ClearFaults();
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0],
                  QString::fromStdU16String(language.GetText(ViewerText::kInstrumentFileUnreadable))
                      .arg("TFD_0001.tfd"));
        EXPECT_TRUE(sim->Files().Exists("TFD_0001.tfd"));
        ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
        EXPECT_EQ(Names(), (QStringList{"TFD_0001.tfd", "TFD_0002.tfd"}));
    }

    // One that is really gone is still called gone.
    ASSERT_TRUE(sim->Files().Remove("TFD_0002.tfd"));
    Select({"TFD_0002.tfd"});
    messages.clear();
    list->OpenSelected();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(
        messages[0],
        QString::fromStdU16String(language.GetText(ViewerText::kInstrumentFileGone)).arg("TFD_0002.tfd"));
}

// A record larger than a whole read takes (a sparse 20 GiB file) is refused as too large, not
// blamed on the connection; it stays listed, and the link goes on serving the other files.
TEST_F(FileListTest, AnInstrumentFileLargerThanAnyRecordIsCalledTooLarge)
{
    Attach({"TFD_0001.tfd", "TFD_0002.tfd"});
    const std::optional<std::string> stored = sim->Files().Find("TFD_0001.tfd");
    ASSERT_TRUE(stored);
    // 20 << 30 is 21,474,836,480 bytes, so the stored file grows to 20 GiB.
    fs::resize_file(fs::path(sim->Files().Dir()) / *stored, uintmax_t(20) << 30);
    Make();
    ListInstrument();
    Select({"TFD_0001.tfd"});
    list->OpenSelected();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(
        messages[0],
        QString::fromStdU16String(language.GetText(ViewerText::kInstrumentFileTooLarge)).arg("TFD_0001.tfd"));
    Select({"TFD_0002.tfd"});
    // The other file still opens over the same link, and the message count stays at 1.
    EXPECT_TRUE(list->OpenSelected());
    EXPECT_EQ(messages.size(), 1);
}

// A delete on the instrument that fails names the file and why, in the operator's language; the
// files that could be deleted are, and the list shows what remains.
TEST_F(FileListTest, AFailedDeleteOnTheInstrumentNamesTheFileAndWhy)
{
    Attach({"TFD_0001.tfd", "TFD_0002.tfd", "TTH_0003.tth"});
    Make();
    // German is chosen so that the message must come from the selected language; it has to contain
    // "Gerät".
    ASSERT_TRUE(language.SelectLanguage(u"Deutsch"));
    ListInstrument();
    Select({"TFD_0001.tfd", "TFD_0002.tfd"});
    // The first file's whole read before its delete fails: it is kept, and the second goes.
    SimFault chunk;
    chunk.kind = SimFaultKind::FailChunk;
    chunk.command = 0xA0;
    chunk.sub = 0xA6;
    chunk.value = 1;
    sim->AddFault(chunk);
    // The fault stops TFD_0001.tfd, while TFD_0002.tfd is still deleted; one message lists the
    // general failure and then the kept file's name.
    list->DeleteSelected();
    EXPECT_TRUE(sim->Files().Exists("TFD_0001.tfd"));
    EXPECT_FALSE(sim->Files().Exists("TFD_0002.tfd"));
    const auto text = [this](int n) { return QString::fromStdU16String(language.GetText(n)); };
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], text(ViewerText::kDeleteFailed) + "\n" +
                               text(ViewerText::kKeptByInstrument).arg("TFD_0001.tfd"));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Gerät"))) << messages[0].toStdString();
    ASSERT_TRUE(WaitUntil([this] { return !list->Recognising(); }));
    EXPECT_EQ(Names(), (QStringList{"TFD_0001.tfd", "TTH_0003.tth"}));

    // An instrument that stops answering: whether the file is still there is not known.
    Select({"TTH_0003.tth"});
    messages.clear();
    SimFault silent;
    silent.kind = SimFaultKind::NoReply;
    silent.command = 0xA0;
    silent.count = 0;
    // With the instrument silent, the message names the file with the no-answer text rather than
    // calling it kept or gone.
    sim->AddFault(silent);
    list->DeleteSelected();
    sim->ClearFaults();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], text(ViewerText::kDeleteFailed) + "\n" +
                               text(ViewerText::kNoAnswerFromInstrument).arg("TTH_0003.tth"));
}
