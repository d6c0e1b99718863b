// The viewer's main window with the in-process simulated instrument and the stand-in plug-in.
#include "ViewerUiSupport.h"
#include "link/DataLoggerFixture.h"
#include "platform/MemorySettingsStore.h"
#include "platform/qt/QtTranslations.h"
#include "shell/ui/WindowFrame.h"
#include "sim/InProcessUsb.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/TempDir.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/FileTransfer.h"
#include "viewer/PlugInHost.h"
#include "viewer/ViewerUsbLibrary.h"
#include "viewer/ui/CFSTree.h"
#include "viewer/ui/CFileListCtrl.h"
#include "viewer/ui/CVDesk7Dlg.h"
#include "viewer/ui/FolderWatcher.h"
#include "viewer/ui/ViewerCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>

using namespace torvo::sim;
using torvo::viewer::PlugInTable;

namespace
{

// This is empty when TORVO_BIN_DIR is unset, and Open then skips because the language file cannot
// be loaded.
std::string BinFolder()
{
    const char* bin = std::getenv("TORVO_BIN_DIR");
    return bin ? bin : "";
}

// Each test gets a temporary folder holding docs and records, an in-memory settings store, a
// language, a plug-in table and a window built on demand. Attach must run before Open, because
// Open reads torvo::viewer::Instrument() into the window's context.
class ViewerWindowTest : public ::testing::Test
{
  protected:
    ViewerWindowTest()
    {
        viewer_test::EnsureApp();
        std::filesystem::create_directories(dir.Path() / "docs");
        std::filesystem::create_directories(dir.Path() / "records");
        dir.Write("records/A.tfd", "x");
        dir.Write("records/B.rth", "x");
        dir.Write("records/notes.txt", "x");
    }
    ~ViewerWindowTest() override
    {
        // The window is destroyed first, while the library it was built with is still bound. Then
        // the library is unloaded and the in-process instrument registry emptied, so the next test
        // starts with no instrument.
        window.reset();
        torvo::viewer::UnloadUSBLibrary();
        InProcessUsbReset();
    }
    QString P(const char* rel) const { return QString::fromStdString((dir.Path() / rel).string()); }

    // A simulated instrument with one record, bound in place of the library.
    void Attach(bool attached = true)
    {
        // The simulator keeps its files under "sim" in the temporary folder and starts with one
        // three-byte record, TFD_0001.tfd.
        SimSettings s;
        s.storageDir = (dir.Path() / "sim").string();
        std::filesystem::create_directories(s.storageDir);
        sim = std::make_shared<SimInstrument>(s);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_TRUE(sim->Files().WriteAll("TFD_0001.tfd", {1, 2, 3}));
        // With `attached` false the instrument is registered but unplugged. Tests bring it in
        // later with sim->Plug().
        if (!attached)
            sim->Unplug();
        InProcessUsbRegister(sim);
        // The in-process entry points are bound in place of the shared library's, so the window
        // talks to `sim` directly.
        ASSERT_TRUE(torvo::viewer::BindUSBEntryPoints(InProcessUsbEntryPoints()));
    }
    void Open(const char* plugIn = "complete")
    {
        // The language is loaded only once per fixture. Tests that call Open repeatedly, such as
        // the destination cases, reuse it.
        if (!language.IsLoaded()) {
            if (BinFolder().empty() || !language.LoadFromFolder(BinFolder()))
                GTEST_SKIP() << "trvViewer.vlg not built";
        }
        // The result is not checked. The "nosymbol" and "initfails" kinds therefore leave the
        // table with no working plug-in, and the window is still built.
        plugIns.LoadPlugIn({viewer_test::FakePlugInFolder(plugIn)});
        ViewerContext c;
        c.language = &language;
        c.plugIns = &plugIns;
        c.instrument = torvo::viewer::Instrument();
        c.settings = &viewerSettings;
        c.programSettings = &torvo::Settings();
        // With listPrintersLater set, the window receives the printers from a callback it calls
        // later, instead of as values in the context.
        if (listPrintersLater)
            c.listPrinters = [this](QStringList& names, QString& defaultName) {
                names = printers;
                defaultName = defaultPrinter;
            };
        else {
            c.printers = printers;
            c.defaultPrinter = defaultPrinter;
        }
        c.wordAvailable = word;
        c.pdfAvailable = pdf;
        c.documentsFolder = P("docs");
        c.treeRoots = {QString::fromStdString(dir.Path().string())};
        // Messages are collected as "caption|text" strings rather than shown, so tests compare
        // their exact wording.
        c.showMessage = [this](const QString& caption, const QString& text) {
            messages << caption + "|" + text;
        };
        // This counts restart attempts, and its return value lets a test make the restart fail.
        c.startNewInstance = [this] {
            ++restarts;
            return restartWorks;
        };
        c.cacheFolder = P("cache");
        // Unless realQuestions is set, every question is answered Yes without a box appearing.
        // Delete and replacing pastes therefore run without blocking the test.
        if (!realQuestions)
            c.ask = [](const QString&, const QString&, DefaultAnswer) { return true; };
        c.openDocument = [](const QString&) {};
        window = std::make_unique<CVDesk7Dlg>(c);
        window->Initialise();
    }
    std::string PlugInCalls()
    {
        auto calls = reinterpret_cast<const char* (*)()>(dlsym(plugIns.Slot(0).library, "FakeCalls"));
        return calls ? calls() : "";
    }
    void ClearPlugInCalls()
    {
        // Clearing the log means a later PlugInCalls comparison sees only the calls made after
        // this point.
        reinterpret_cast<void (*)()>(dlsym(plugIns.Slot(0).library, "FakeClearCalls"))();
    }
    QStringList Listed() const
    {
        QStringList names;
        // The display names come back in the order of the list model's rows.
        for (const CFileItem& item : window->FilePane()->Model().Items())
            names << item.displayName;
        return names;
    }
    // Until the list has recognised its rows.
    void WaitForTheList()
    {
        // This runs at most 500 rounds of up to 10 ms each, about five seconds, and stops as soon
        // as the pane has finished recognising.
        for (int i = 0; i < 500 && window->FilePane()->Recognising(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void ShowAndActivate()
    {
        window->show();
        window->activateWindow();
        // The window must be active for simulated clicks and key shortcuts to reach it. The wait
        // allows up to 20 seconds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 20000));
    }
    // A click on the list's row of `name`, as the operator chooses a file.
    void ClickRow(const QString& name)
    {
        CFileListCtrl* list = window->FilePane();
        for (int row = 0; row < list->Model().rowCount(); ++row) {
            if (list->Model().Item(row).displayName != name)
                continue;
            // The click lands at the centre of the row's first cell, in viewport coordinates, so
            // the view selects that row as a real click would.
            const QRect at = list->visualRect(list->Model().index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
            return;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    static QStringList ClipboardPaths()
    {
        QStringList paths;
        // The clipboard's URLs are turned back into local paths. The list is empty when the
        // clipboard holds no data.
        if (const QMimeData* m = QGuiApplication::clipboard()->mimeData())
            for (const QUrl& url : m->urls())
                paths << url.toLocalFile();
        return paths;
    }
    QStringList Checked() const
    {
        QStringList names;
        // Only visible actions count, so menu entries that are hidden do not show up in the
        // result.
        for (QAction* a : window->PrinterMenu()->actions())
            if (a->isVisible() && a->isChecked())
                names << a->text();
        return names;
    }

    torvo::test::TempDir dir;
    torvo::test::ScopedSettings shared; // LangName
    torvo::MemorySettingsStore viewerSettings;
    torvo::viewer::CViewerLanguage language;
    PlugInTable plugIns;
    std::shared_ptr<SimInstrument> sim;
    QStringList printers;
    QString defaultPrinter;
    bool listPrintersLater = false; // as the viewer starts: the printers listed after the first paint
    bool word = true;
    bool pdf = true;
    QStringList messages;
    int restarts = 0;
    bool restartWorks = true;
    bool realQuestions = false; // the window's own message boxes instead of answering Yes
    std::unique_ptr<CVDesk7Dlg> window;
};

} // namespace

TEST_F(ViewerWindowTest, StartsOnTheInstrumentWhenItIsThere)
{
    // With the instrument plugged in at start, the window opens on it, selects it and lists its
    // one record.
    Attach();
    Open();
    ASSERT_TRUE(window->InstrumentOpen());
    EXPECT_EQ(window->Tree()->topLevelItem(0), window->Tree()->InstrumentItem());
    EXPECT_TRUE(window->Tree()->InstrumentSelected());
    EXPECT_EQ(Listed(), QStringList{"TFD_0001.tfd"});
    // 800 x 600 with the frame; the tree takes 30 % of the width inside it, then the 3-pixel bar.
    EXPECT_EQ(window->size().grownBy(controls::FrameOf(*window)), QSize(800, 600));
    // A worked example: a window 790 pixels wide inside the frame gives lround(237.0) = 237 for
    // the tree, and the file pane then starts at x = 240.
    const int tree = int(std::lround(0.3 * window->width()));
    EXPECT_EQ(window->Tree()->width(), tree);
    EXPECT_EQ(window->FilePane()->x(), tree + 3);
}

TEST_F(ViewerWindowTest, StartsOnTheSavedFolderAndSavesTheShownOne)
{
    // The instrument is absent, so the window falls back to the folder saved under "Folder".
    Attach(false);
    viewerSettings.SetString("", "Folder", P("records").toStdString());
    Open();
    EXPECT_FALSE(window->InstrumentOpen());
    EXPECT_EQ(window->Tree()->InstrumentItem(), nullptr);
    EXPECT_EQ(window->Tree()->SelectedPath(), P("records"));
    EXPECT_EQ(Listed(), (QStringList{"A.tfd", "B.rth"})) << "only what the plug-in opens";

    // Opening hands the selected files to the plug-in, one after the other.
    window->FilePane()->selectAll();
    // The log is cleared after selecting, so only the open calls are compared.
    ClearPlugInCalls();
    window->Execute(ViewerCommand::kOpen);
    // Processing events lets any opens that were queued through the event loop reach the plug-in
    // before the log is read.
    QCoreApplication::processEvents();
    // Each file is handed over with its full path followed by the program's title.
    EXPECT_EQ(PlugInCalls(), "open " + P("records/A.tfd").toStdString() + " Velora Torvo Viewer;open " +
                                 P("records/B.rth").toStdString() + " Velora Torvo Viewer;");
    // Slot 0 keeps one review window for each opened file.
    EXPECT_EQ(plugIns.Slot(0).windows.size(), 2u);

    // Ending closes the review windows before the plug-in goes, and saves the folder shown.
    window->Tree()->SelectPath(P("docs"));
    window->Execute(ViewerCommand::kExit);
    // Exiting ends the dialog with result 1.
    EXPECT_EQ(window->result(), 1);
    EXPECT_FALSE(plugIns.InUse(0));
    EXPECT_EQ(viewerSettings.GetString("", "Folder").value_or(""), P("docs").toStdString());
}

TEST_F(ViewerWindowTest, ASavedFolderThatIsAFileGivesTheDocumentsFolder)
{
    Attach(false);
    // The saved path exists but names a file, so it cannot be the starting folder. The window
    // falls back to docs.
    viewerSettings.SetString("", "Folder", P("records/A.tfd").toStdString());
    Open();
    EXPECT_EQ(window->Folder(), P("docs"));
    EXPECT_EQ(window->Tree()->SelectedPath(), P("docs"));
}

// A saved folder holding a NUL byte (a hand edit, another program): the system's calls would end the
// path there, at a folder that exists ("/" for the fuzzer's find), which Qt then refuses.
TEST_F(ViewerWindowTest, ASavedFolderHoldingANulGivesTheDocumentsFolder)
{
    using namespace std::string_literals;
    const std::string records = P("records").toStdString();
    for (const std::string& saved :
         {"/\0\0\0\0\0"s, records + "\0"s, records + "\0/A.tfd"s, records + "/\0.."s}) {
        SCOPED_TRACE(testing::PrintToString(saved));
        viewerSettings.SetString("", "Folder", saved);
        ViewerContext c;
        c.settings = &viewerSettings;
        c.documentsFolder = P("docs");
        EXPECT_EQ(CVDesk7Dlg::ReadSavedChoice(c).folder, P("docs"));
    }
    // The whole window is then built once, with the last value, records + "/\0..", still saved.
    Attach(false);
    Open();
    EXPECT_EQ(window->Folder(), P("docs"));
    EXPECT_EQ(window->Tree()->SelectedPath(), P("docs"));
}

TEST_F(ViewerWindowTest, InstrumentComesAndGoes)
{
    Attach(false);
    viewerSettings.SetString("", "Folder", P("records").toStdString());
    Open();
    ASSERT_FALSE(window->InstrumentOpen());

    // Plugging in alone changes nothing in the window. It learns of the instrument only through
    // the OnDeviceChange call that follows.
    sim->Plug();
    window->OnDeviceChange(0x8000);
    ASSERT_TRUE(window->InstrumentOpen());
    EXPECT_NE(window->Tree()->InstrumentItem(), nullptr);
    EXPECT_EQ(window->Tree()->SelectedPath(), P("records")) << "the selection is not changed";

    // Another device going away while ours answers its ping changes nothing.
    window->OnDeviceChange(0x8004);
    EXPECT_TRUE(window->InstrumentOpen());

    window->Tree()->SelectItem(window->Tree()->InstrumentItem());
    EXPECT_EQ(Listed(), QStringList{"TFD_0001.tfd"});
    // A non-empty result means a cached copy now exists, so the removal below can be seen clearing
    // the cache.
    ASSERT_FALSE(window->FilePane()->FetchToCache("TFD_0001.tfd").isEmpty());
    sim->Unplug();
    // This is the same notice as before, but now the instrument no longer answers, so the window
    // closes it.
    window->OnDeviceChange(0x8004);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "cache"))
        << "the cached copies go with the instrument";
    EXPECT_FALSE(window->InstrumentOpen());
    EXPECT_EQ(window->Tree()->InstrumentItem(), nullptr);
    EXPECT_EQ(window->Tree()->SelectedPath(), P("records")) << "back to the last folder shown";
    EXPECT_EQ(Listed(), (QStringList{"A.tfd", "B.rth"}));
    // Closing the instrument leaves no handle open in the in-process USB layer.
    EXPECT_EQ(InProcessUsbOpenHandles(), 0u);
}

TEST_F(ViewerWindowTest, EditMenuCopiesAndPastesThroughTheFileList)
{
    Attach();
    Open();
    const auto editState = [this] {
        // Emitting aboutToShow on the second menu, Edit, makes the window refresh its items. The
        // digits then read Cut, Copy, Paste and Delete in that order, so "0101" means only Copy
        // and Delete are enabled.
        window->MenuBar()->actions()[1]->menu()->aboutToShow();
        QString state;
        for (int command :
             {ViewerCommand::kCut, ViewerCommand::kCopy, ViewerCommand::kPaste, ViewerCommand::kDelete})
            state += window->Action(command)->isEnabled() ? "1" : "0";
        return state;
    };
    // The instrument: no cut, nothing to paste into.
    ASSERT_TRUE(window->FilePane()->InstrumentMode());
    window->FilePane()->selectAll();
    EXPECT_EQ(editState(), "0101");

    window->Tree()->SelectPath(P("records"));
    window->FilePane()->clearSelection();
    // With one row selected in records and nothing on the clipboard, everything but Paste is
    // enabled, giving "1101".
    window->FilePane()->selectionModel()->select(window->FilePane()->Model().index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(editState(), "1101");
    window->Execute(ViewerCommand::kCopy);
    window->Tree()->SelectPath(P("docs"));
    // In docs with nothing selected, only Paste applies, because a copy is on the clipboard.
    EXPECT_EQ(editState(), "0010");
    window->Execute(ViewerCommand::kPaste);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "docs/A.tfd"));
    EXPECT_EQ(Listed(), QStringList{"A.tfd"});

    // The list's context menu sends its commands to the window.
    torvo::test::ScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
    window->FilePane()->selectAll();
    // The context menu's last action is Delete, and the fixture's `ask` answers Yes to its
    // question.
    window->FilePane()->ContextMenu()->actions().last()->trigger(); // Delete, answered Yes
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "docs/A.tfd"));
}

TEST_F(ViewerWindowTest, PrinterMenuHoldsTwentyPrintersWordAndPdfAsOneRadioGroup)
{
    Attach(false);
    // Twenty-five printers are listed, but only twenty printer entries plus Word and PDF are
    // visible, giving 22.
    for (int i = 1; i <= 25; ++i)
        printers << QStringLiteral("Printer %1").arg(i);
    defaultPrinter = "Printer 3";
    Open();
    int shown = 0;
    for (QAction* a : window->PrinterMenu()->actions())
        shown += a->isVisible() && !a->isSeparator();
    EXPECT_EQ(shown, 22);
    EXPECT_EQ(Checked(), QStringList{"Printer 3"}) << "no saved printer: the default one";

    ClearPlugInCalls();
    // kFirstPrinter + 19 is the twentieth slot, "Printer 20".
    window->Action(ViewerCommand::kFirstPrinter + 19)->trigger();
    EXPECT_EQ(Checked(), QStringList{"Printer 20"});
    window->Action(ViewerCommand::kWord)->trigger();
    EXPECT_EQ(Checked(), QStringList{"Microsoft Word\u00AE"});
    // Choosing Word a second time adds nothing to the log; the expected string below holds only
    // one ##MSWORD## call.
    window->Action(ViewerCommand::kWord)->trigger(); // already chosen: nothing happens
    window->Action(ViewerCommand::kPdf)->trigger();
    EXPECT_EQ(Checked(), QStringList{"PDF"});
    window->Action(ViewerCommand::kFirstPrinter)->trigger();
    EXPECT_EQ(Checked(), QStringList{"Printer 1"});
    // Each change of destination reaches the plug-in, either as a printer name or as the
    // ##MSWORD## or ##PDF## marker.
    EXPECT_EQ(PlugInCalls(), "printer Printer 20;printer ##MSWORD##;printer ##PDF##;printer Printer 1;");
    EXPECT_EQ(window->Printer(), "Printer 1");
}

TEST_F(ViewerWindowTest, SavedDestinationIsValidated)
{
    // Each case gives the printers listed, whether Word is available, the saved value, the
    // expected Printer() and the checked item. A saved "##msword##" becomes the uppercase marker.
    // The same marker with Word unavailable falls to the default printer "Office". "office" is
    // kept as saved while the "Office" entry is checked. An unknown "Gone" falls to the default
    // printer. With no printers, a saved "Office" falls to Word. With nothing available at all,
    // the result is PDF.
    const struct {
        QStringList printers;
        bool word;
        std::string saved;
        QString printer;
        QStringList checked;
    } cases[] = {
        {{"Office"}, true, "##msword##", "##MSWORD##", {"Microsoft Word\u00AE"}},
        {{"Office"}, false, "##MSWORD##", "Office", {"Office"}},
        {{"Office"}, true, "office", "office", {"Office"}},
        {{"Office"}, true, "Gone", "Office", {"Office"}},
        {{}, true, "Office", "##MSWORD##", {"Microsoft Word\u00AE"}},
        {{"Office"}, true, "##pdf##", "##PDF##", {"PDF"}},
        {{}, false, "", "##PDF##", {"PDF"}},
    };
    Attach(false);
    // The printers listed before the window, once it is drawn, or when the File menu opens first.
    enum class Listed { Before, AfterPaint, OnMenu };
    // Every case is run under all three timings of the printer list.
    for (const Listed when : {Listed::Before, Listed::AfterPaint, Listed::OnMenu})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.saved + " when " + std::to_string(int(when)));
            // The window is reset before the fields change, so Open builds a fresh window from
            // this case's values alone.
            window.reset();
            printers = c.printers;
            defaultPrinter = c.printers.isEmpty() ? QString() : c.printers.front();
            word = c.word;
            listPrintersLater = when != Listed::Before;
            viewerSettings.SetString("", "Printer", c.saved);
            Open();
            if (when == Listed::AfterPaint) {
                window->show();
                // This waits up to 1000 rounds of 10 ms for the list that arrives after painting
                // to set the checked item.
                for (int i = 0; i < 1000 && Checked() != c.checked; ++i)
                    QTest::qWait(10);
            } else if (when == Listed::OnMenu)
                QMetaObject::invokeMethod(window->MenuBar()->actions().front()->menu(), "aboutToShow");
            EXPECT_EQ(window->Printer(), c.printer);
            EXPECT_EQ(Checked(), c.checked);
            EXPECT_EQ(window->Action(ViewerCommand::kWord)->isEnabled(), c.word);
            // The first printer slot is visible only when at least one printer was listed.
            EXPECT_EQ(window->Action(ViewerCommand::kFirstPrinter)->isVisible(), !c.printers.isEmpty());
        }
    listPrintersLater = false;
    // Neither a printer nor a file destination: no Printer popup, and the plug-in gets the empty
    // destination.
    window.reset();
    printers.clear();
    word = false;
    pdf = false;
    Open();
    // With no destination at all, the Printer submenu is hidden entirely.
    EXPECT_FALSE(window->PrinterMenu()->menuAction()->isVisible());
    // The log must contain "printer ;", meaning an empty destination was handed to the plug-in.
    EXPECT_NE(PlugInCalls().find("printer ;"), std::string::npos);
}

TEST_F(ViewerWindowTest, LanguageSwitchSavesAsksAndWaitsForTheNewInstance)
{
    Attach(false);
    Open();
    window->show();
    QAction* english = window->Action(ViewerCommand::kFirstLanguage);
    QAction* german = window->Action(ViewerCommand::kFirstLanguage + 1);
    ASSERT_TRUE(english->isChecked());
    EXPECT_FALSE(window->Action(ViewerCommand::kFirstLanguage + 2)->isVisible());

    english->trigger();
    EXPECT_TRUE(messages.isEmpty()) << "the current language: nothing happens";
    EXPECT_TRUE(english->isChecked());

    // Choosing German shows the restart notice already in German, saves LangName in the program
    // settings and starts one new instance.
    german->trigger();
    EXPECT_EQ(messages,
              QStringList{"Velora Desk R|Velora Torvo Viewer muss neu gestartet werden, um die neue "
                          "Spracheinstellung anzuwenden"});
    EXPECT_EQ(torvo::Settings().GetString("", "LangName").value_or(""), "Deutsch");
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(plugIns.InUse(0)) << "review windows closed and the plug-in unloaded";
    EXPECT_TRUE(window->isVisible()) << "open until the new one takes over";

    // The handover from the new instance is what finally hides the window, ending it with result
    // 1.
    window->OnInstanceHandover();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), 1);

    // The new instance reads the saved choice and shows its menus in it.
    torvo::viewer::CViewerLanguage next;
    ASSERT_TRUE(next.LoadFromFolder(BinFolder()));
    next.LoadLanguageSetting(torvo::Settings());
    EXPECT_EQ(next.GetText(ViewerText::kFile), u"Datei");
}

TEST_F(ViewerWindowTest, EnterAndEscDoNotCloseTheWindow)
{
    Attach(false);
    Open();
    window->show();
    // Each key is sent straight to the window. As a dialog it would otherwise close on Escape, or
    // on Enter through a default button.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
        EXPECT_TRUE(window->isVisible()) << key;
    }
    // Closing through close() still ends the dialog with result 1.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), 1);
}

TEST_F(ViewerWindowTest, WithoutAWorkingPlugInTheWindowStillWorks)
{
    for (const char* kind : {"nosymbol", "initfails"}) {
        SCOPED_TRACE(kind);
        // Each kind gets a fresh window and a fresh simulated instrument. The library is unloaded
        // and the registry reset at the end of each round, because the fixture's destructor runs
        // only once.
        window.reset();
        Attach(false);
        viewerSettings.SetString("", "Folder", P("records").toStdString());
        Open(kind);
        EXPECT_FALSE(plugIns.InUse(0));
        EXPECT_TRUE(Listed().isEmpty()) << "nothing is recognised";
        window->FilePane()->selectAll();
        window->Execute(ViewerCommand::kOpen);
        // Word can still be chosen and becomes the destination even without a working plug-in.
        window->Action(ViewerCommand::kWord)->trigger();
        EXPECT_EQ(window->Printer(), "##MSWORD##");
        torvo::viewer::UnloadUSBLibrary();
        InProcessUsbReset();
    }
}

// A shortcut does what its menu item would do at the moment it is pressed, also after the menu was
// last opened while the item did not apply; the view's own Ctrl+C (the row's text) never runs.
TEST_F(ViewerWindowTest, ShortcutsActOnTheListAsItIsWhenPressed)
{
    torvo::test::ScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
    Attach(false);
    viewerSettings.SetString("", "Folder", P("records").toStdString());
    Open();
    ShowAndActivate();
    WaitForTheList();
    CFileListCtrl* list = window->FilePane();
    QGuiApplication::clipboard()->clear();
    list->clearSelection();
    // The Edit menu is opened and closed while nothing is selected, so its items were last
    // refreshed as disabled. The shortcuts below must still act on the selection they find when
    // pressed.
    QMenu* edit = window->MenuBar()->actions()[1]->menu();
    edit->popup(window->mapToGlobal(QPoint(40, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    edit->hide();

    ClickRow("A.tfd");
    // Ctrl+C must put the file's path on the clipboard as a URL, not the row's text.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ClipboardPaths(), QStringList{P("records/A.tfd")});
    QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(
        QGuiApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files").startsWith("cut\n"));

    window->Tree()->SelectPath(P("docs"));
    WaitForTheList();
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    WaitForTheList();
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "docs/A.tfd"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "records/A.tfd")) << "a cut moves";
    // The folder watcher lists the folder again once the paste's changes have settled; the row is
    // chosen after that, as the operator would see it.
    QTest::qWait(FolderWatcher::kLongestMs + 250);
    WaitForTheList();
    ASSERT_EQ(Listed(), QStringList{"A.tfd"});

    ClickRow("A.tfd");
    ClearPlugInCalls();
    // Ctrl+O opens the clicked row through the plug-in, just like the menu's Open.
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(PlugInCalls(), "open " + P("docs/A.tfd").toStdString() + " Velora Torvo Viewer;");

    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "docs/A.tfd")) << "moved to the trash";

    // With nothing selected the keys do nothing, the view's plain-text copy included.
    list->clearSelection();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(ViewerWindowTest, AFolderThatCannotBeOpenedKeepsTheSelectionWithTheListAndSaysWhy)
{
    std::filesystem::create_directories(dir.Path() / "gone");
    Attach(false);
    viewerSettings.SetString("", "Folder", P("records").toStdString());
    Open();
    ShowAndActivate();
    CFSTree* tree = window->Tree();
    // The item for "gone" is found while the folder still exists. The folder is then removed, so
    // the tree still shows it.
    QTreeWidgetItem* gone = tree->FindItemByPath(P("gone"), true);
    ASSERT_NE(gone, nullptr);
    std::filesystem::remove(dir.Path() / "gone");

    tree->scrollToItem(gone);
    // Clicking the stale item must fail to open it. The selection and the listing must stay on
    // records, and one message must name the path and the reason.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(gone).center());
    QCoreApplication::processEvents(); // the click is done
    EXPECT_EQ(tree->SelectedPath(), P("records"));
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(CFSTree::PathOf(tree->selectedItems().front()), P("records")) << "the highlight stays too";
    EXPECT_EQ(Listed(), (QStringList{"A.tfd", "B.rth"}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(P("gone"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("cannot be opened: no such file or folder"))
        << messages[0].toStdString();
}

// The window's own question box: Enter keeps a file that is there. Entries that are not files are
// named rather than silently left out.
TEST_F(ViewerWindowTest, PasteReplacesOnlyWhenAskedToAndNamesWhatItSkipped)
{
    realQuestions = true;
    dir.Write("docs/A.tfd", "kept");
    std::filesystem::create_directories(dir.Path() / "records/folder.tfd");
    Attach(false);
    viewerSettings.SetString("", "Folder", P("docs").toStdString());
    Open();
    ShowAndActivate();
    WaitForTheList();
    // The clipboard is filled directly with one file that already exists in docs and one folder
    // whose name looks like a record. The clipboard takes ownership of `mime`.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(P("records/A.tfd")), QUrl::fromLocalFile(P("records/folder.tfd"))});
    QGuiApplication::clipboard()->setMimeData(mime);

    QString question;
    bool noIsDefault = false;
    QTimer answer;
    // The question box blocks inside Execute, so a 20 ms timer polls for the modal box. It records
    // the box's text and whether No is the default, then presses Return on it.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answer.stop();
        question = box->text();
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        // Return takes the default button, No, so the existing docs/A.tfd must keep its "kept"
        // contents.
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);
    window->Execute(ViewerCommand::kPaste);
    answer.stop();

    EXPECT_EQ(question, "The file \"A.tfd\" already exists here.\nReplace it?");
    EXPECT_TRUE(noIsDefault);
    EXPECT_EQ(torvo::test::TempDir::Read(dir.Path() / "docs/A.tfd"), "kept");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Velora Torvo Viewer|These entries were not pasted because they are not files:\n" +
                               P("records/folder.tfd"));
}

TEST_F(ViewerWindowTest, ALanguageChangeWhoseRestartFailsSaysSoAndKeepsThePlugIn)
{
    restartWorks = false;
    Attach(false);
    viewerSettings.SetString("", "Folder", P("records").toStdString());
    Open();
    window->Action(ViewerCommand::kFirstLanguage + 1)->trigger();
    EXPECT_EQ(restarts, 1);
    // Two messages arrive: first the notice in the new language, then the report that the restart
    // failed.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(
        messages[1].startsWith("Velora Torvo Viewer|Velora Torvo Viewer konnte nicht neu gestartet werden"))
        << messages[1].toStdString();
    // Because the restart failed, the plug-in stays loaded.
    EXPECT_TRUE(plugIns.InUse(0));
    // Switching away from records and back makes the list recognise its rows again with the
    // plug-in that is still loaded.
    window->Tree()->SelectPath(P("docs"));
    window->Tree()->SelectPath(P("records"));
    WaitForTheList();
    EXPECT_EQ(Listed(), (QStringList{"A.tfd", "B.rth"})) << "records are still recognised";
}

// Instrument files reach the cache as ordinary files of the user's (the folder keeps them private),
// so a copy pasted elsewhere is not left readable by its owner only.
TEST_F(ViewerWindowTest, FilesPastedFromTheInstrumentGetTheUsersNormalMode)
{
    // With a umask of 022, a file created normally gets mode 0644. That is the mode the pasted
    // copy must have, even though the cache folder itself is 0700.
    const mode_t old = ::umask(022);
    Attach();
    Open();
    WaitForTheList();
    window->FilePane()->selectAll();
    window->Execute(ViewerCommand::kCopy);
    struct stat cache {
    };
    ASSERT_EQ(::stat((dir.Path() / "cache").c_str(), &cache), 0);
    EXPECT_EQ(cache.st_mode & 0777, 0700u);
    window->Tree()->SelectPath(P("docs"));
    window->Execute(ViewerCommand::kPaste);
    struct stat pasted {
    };
    ASSERT_EQ(::stat((dir.Path() / "docs/TFD_0001.tfd").c_str(), &pasted), 0);
    EXPECT_EQ(pasted.st_mode & 0777, 0644u);
    ::umask(old);
}

// Pictures of the window for a person to look at: written only when TORVO_SCREENSHOT_DIR is set.
TEST_F(ViewerWindowTest, Screenshots)
{
    const char* out = std::getenv("TORVO_SCREENSHOT_DIR");
    if (!out)
        GTEST_SKIP() << "set TORVO_SCREENSHOT_DIR to write the pictures";
    Attach();
    // Init.ini is written along with the extra records, so the instrument also holds a file that
    // is not a record.
    for (const char* name : {"TFD_0002.tfd", "TTH_0001.tth", "RCR_0004.rcr", "Init.ini"})
        ASSERT_TRUE(sim->Files().WriteAll(name, {1}));
    for (const char* name : {"records/C.tcr", "records/D.cdl", "records/2024/x.tfd"})
        dir.Write(name, "x");
    printers = {"Office", "Lab"};
    defaultPrinter = "Lab";
    Open();
    window->show();
    // The instrument item is selected directly, so the first picture shows its list.
    window->Tree()->InstrumentItem()->setSelected(true);
    WaitForTheList();
    window->FilePane()->setCurrentIndex(window->FilePane()->Model().index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QString(out) + "/viewer-instrument.png"));
    window->Tree()->SelectPath(P("records"));
    WaitForTheList();
    // The second row is made current before the folder picture is grabbed.
    window->FilePane()->setCurrentIndex(window->FilePane()->Model().index(1, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QString(out) + "/viewer-folder.png"));
    // The printer menu is popped up at the screen origin, so it can be grabbed on its own.
    window->PrinterMenu()->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->PrinterMenu()->grab().save(QString(out) + "/viewer-printers.png"));
    window->PrinterMenu()->hide();
}
