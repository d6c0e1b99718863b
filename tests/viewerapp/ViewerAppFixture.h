#pragma once
// The viewer as an operator runs it, in this process: the program's own start-up (its application
// object, language file, plug-in and main window) on a folder of records that the operating
// program's save code wrote, driven through the window system's input path, so that a window
// that a modal one blocks really takes no clicks or keys.
//
// A test body runs as a script inside the viewer's event loop (RunViewer). Whatever opens a modal
// dialog turns a loop of its own; the script then cannot go on until the dialog is gone, so a
// dialog is answered by a handler armed before the click that opens it (WhenShown).
#include "pluginui/SimRecords.h"

#include "link/LoggerArchive.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/ui/ModalLoops.h"
#include "support/PageShots.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "viewer/app/CVDesk7App.h"
#include "viewer/ui/CFileListCtrl.h"
#include "viewer/ui/CVDesk7Dlg.h"
#include "viewer/ui/ViewerCommands.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* out)
{
    *out << '"' << s.toStdString() << '"';
}

namespace viewerapp
{

namespace fs = std::filesystem;

inline std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The application object as main makes it. On the offscreen platform the screen is the smallest
// the viewer is made for, 800 x 600.
inline void EnsureApp()
{
    if (QApplication::instance())
        return;
    if (EnvOr("QT_QPA_PLATFORM", "") == "offscreen") {
        static torvo::test::TempDir config;
        const fs::path file = config.Write(
            "screen.json", R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 800, "height": 600,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "TorvoViewer";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    CVDesk7App::NameApplication();
}

// How long a script waits for what a user would wait for; generous, for a loaded machine.
constexpr int kPatience = 20000;

// Turns the event loop, deferred deletions included, until `done` holds; false when `ms` passed.
inline bool WaitUntil(const std::function<bool()>& done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

// ---- Input, through the window system's path (a blocked window drops it) ----

inline QWindow* HandleOf(QWidget* w)
{
    return w->window()->windowHandle();
}

inline void Click(QWidget* w, QPoint at)
{
    QTest::mouseClick(HandleOf(w), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}

inline void Click(QWidget* w)
{
    Click(w, w->rect().center());
}

inline void DoubleClick(QWidget* w, QPoint at)
{
    QTest::mouseDClick(HandleOf(w), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}

inline void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(HandleOf(w), key, modifiers);
}

// Clicks the menu-bar item `path[0]` of `window`'s menu bar, then each item of `path` in the menu
// that opened. False (with the menus closed) when a menu did not open, because the window took no
// input, or an item is missing or greyed. The last item's command runs inside this call.
inline bool ChooseMenu(QWidget* window, const std::vector<QAction*>& path)
{
    QMenuBar* bar = window->findChild<QMenuBar*>();
    if (!bar || path.empty() || !path[0] || !path[0]->menu())
        return false;
    Click(bar, bar->actionGeometry(path[0]).center());
    QMenu* menu = path[0]->menu();
    if (!WaitUntil([&] { return menu->isVisible(); }, kPatience))
        return false;
    for (size_t i = 1; i < path.size(); ++i) {
        QAction* item = path[i];
        if (!item || !menu->actions().contains(item) || !item->isEnabled() || !item->isVisible()) {
            menu->close();
            return false;
        }
        QMenu* next = item->menu();
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
        if (next) {
            menu = next;
            if (!WaitUntil([&] { return menu->isVisible(); }, kPatience))
                return false;
        }
    }
    return true;
}

// Menu items by position, so that a script reads the same in every language: the menu bar's
// popup `popup`, and its item `item` (separators count).
inline QAction* MenuItem(QWidget* window, int popup, int item = -1)
{
    QMenuBar* bar = window->findChild<QMenuBar*>();
    if (!bar || popup >= bar->actions().size())
        return nullptr;
    QAction* top = bar->actions()[popup];
    if (item < 0)
        return top;
    const QList<QAction*> items = top->menu() ? top->menu()->actions() : QList<QAction*>();
    return item < items.size() ? items[item] : nullptr;
}

// Runs `act` on the first visible top-level widget that `match` accepts, from whatever event loop
// turns once it is there (a modal dialog's own); gives up silently after `ms`.
inline void WhenShown(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act, int ms = 20000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout,
                     [timer, clock, match = std::move(match), act = std::move(act), ms] {
                         for (QWidget* w : QApplication::topLevelWidgets()) {
                             if (w->isVisible() && match(w)) {
                                 timer->stop();
                                 timer->deleteLater();
                                 delete clock;
                                 act(w);
                                 return;
                             }
                         }
                         if (clock->elapsed() > ms) {
                             timer->stop();
                             timer->deleteLater();
                             delete clock;
                         }
                     });
    timer->start(20);
}

inline bool IsA(const QWidget* w, const char* className)
{
    return w->inherits(className);
}

// ---- Windows of the running viewer ----

inline CVDesk7Dlg* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<CVDesk7Dlg*>(w); main && main->isVisible())
            return main;
    return nullptr;
}

// The visible review windows, in no particular order.
inline std::vector<QWidget*> ReviewWindows()
{
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && IsA(w, "CRecordViewDlg"))
            found.push_back(w);
    return found;
}

// The visible review window whose title begins with `fileName`.
inline QWidget* ReviewWindow(const QString& fileName)
{
    for (QWidget* w : ReviewWindows())
        if (w->windowTitle().startsWith(fileName))
            return w;
    return nullptr;
}

inline QString ResultLine(QWidget* review)
{
    const auto* label = review->findChild<QLabel*>(QStringLiteral("resultLine"));
    return label ? label->text() : QString();
}

// The row of the file list that shows `fileName`, double-clicked.
// The row of `fileName` once the list shows it and takes input (it takes none while it recognises
// its files), brought into view; invalid, with a failure saying what the list shows, when it does
// not come.
inline QModelIndex ListedRow(const QString& fileName)
{
    CVDesk7Dlg* main = MainWindow();
    if (!main)
        return {};
    CFileListCtrl* list = main->FilePane();
    QModelIndex row;
    if (!WaitUntil(
            [&] {
                row = QModelIndex();
                const QAbstractItemModel* m = list->model();
                for (int r = 0; m && r < m->rowCount(); ++r)
                    if (m->index(r, 0).data().toString() == fileName)
                        row = m->index(r, 0);
                return row.isValid() && list->isEnabled() && !list->Recognising();
            },
            kPatience)) {
        QStringList shown;
        for (int r = 0; list->model() && r < list->model()->rowCount(); ++r)
            shown << list->model()->index(r, 0).data().toString();
        ADD_FAILURE() << fileName.toStdString()
                      << " is not listed or the list is greyed; it shows: " << shown.join(", ").toStdString();
        return {};
    }
    list->scrollTo(row);
    return row;
}

inline bool OpenFromList(const QString& fileName)
{
    CVDesk7Dlg* main = MainWindow();
    if (!main)
        return false;
    CFileListCtrl* list = main->FilePane();
    const QModelIndex row = ListedRow(fileName);
    if (!row.isValid())
        return false;
    DoubleClick(list->viewport(), list->visualRect(row).center());
    if (WaitUntil([&] { return ReviewWindow(fileName) != nullptr; }, kPatience))
        return true;
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << QString::fromLatin1(w->metaObject()->className()) + ": " + w->windowTitle();
    ADD_FAILURE() << fileName.toStdString() << " did not open; on screen: " << shown.join(", ").toStdString();
    return false;
}

// ---- Pictures for a person to look at, only when TORVO_PAGE_SHOTS names a folder ----

inline void Shot(QWidget* w, const std::string& name)
{
    const std::string folder = PageShotsFolder();
    if (folder.empty() || !w)
        return;
    EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/" + name + ".png"))) << name;
}

// ---- The fixture ----

class ViewerApp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        for (const fs::path& p : {fs::path(bin) / "trvViewer.vlg", fs::path(bin) / "torvopp.vlg",
                                  fs::path(bin) / "libtorvopp.so"})
            if (!fs::exists(p))
                GTEST_SKIP() << p << " is not built yet";
        for (const char* d : {"home/Documents", "config", "cache", "data", "run", "records"})
            fs::create_directories(tmp / d);
        fs::permissions(tmp / "run", fs::perms::owner_all, fs::perm_options::replace);
        env.emplace_back(std::make_unique<torvo::test::ScopedEnv>("HOME", (tmp / "home").string()));
        env.emplace_back(
            std::make_unique<torvo::test::ScopedEnv>("XDG_CONFIG_HOME", (tmp / "config").string()));
        env.emplace_back(
            std::make_unique<torvo::test::ScopedEnv>("XDG_CACHE_HOME", (tmp / "cache").string()));
        env.emplace_back(std::make_unique<torvo::test::ScopedEnv>("XDG_DATA_HOME", (tmp / "data").string()));
        env.emplace_back(std::make_unique<torvo::test::ScopedEnv>("XDG_RUNTIME_DIR", (tmp / "run").string()));
        // No instrument: the simulated one's socket is not there.
        env.emplace_back(
            std::make_unique<torvo::test::ScopedEnv>("TORVO_USB_SIM", (tmp / "run/none").string()));
        env.emplace_back(std::make_unique<torvo::test::ScopedEnv>("TORVO_TEST_OPENED", opened.string()));
        InstallDesktopOpener();
        SetViewerSetting("Folder", records.string());
        SetViewerSetting("Printer", CVDesk7Dlg::kPdfDestination);
    }

    void TearDown() override
    {
        DetachInstrument();
        env.clear();
    }

    // The simulated instrument, attached to the runs of the viewer from now on, with its files in
    // `instrumentFiles`; `options` go to the simulated instrument as well.
    void AttachInstrument(const QStringList& options = {})
    {
        const fs::path socket = tmp / "run/sim.sock";
        instrument = std::make_unique<QProcess>();
        instrument->start(QString::fromStdString(bin + "/torvo-instrument-sim"),
                          QStringList{"--socket", QString::fromStdString(socket.string()), "--storage",
                                      QString::fromStdString(instrumentFiles.string())}
                              << options);
        ASSERT_TRUE(instrument->waitForStarted(kPatience));
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(socket); }, kPatience));
        env.emplace_back(std::make_unique<torvo::test::ScopedEnv>("TORVO_USB_SIM", socket.string()));
    }
    // Another program deletes `name` on the attached instrument, as a client of its own.
    bool DeleteOnInstrument(const std::string& name)
    {
        const std::string socket = (tmp / "run/sim.sock").string();
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        bool deleted = false;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // File system command, length, delete, the name and its terminator.
            std::string request{'\xA0', static_cast<char>(name.size() + 4), '\xA7'};
            request += name;
            request += '\0';
            pollfd wait{fd, POLLIN, 0};
            char reply[64];
            deleted = ::send(fd, request.data(), request.size(), 0) == ssize_t(request.size()) &&
                      ::poll(&wait, 1, kPatience) == 1 && ::recv(fd, reply, sizeof reply, 0) == 2;
        }
        if (fd >= 0)
            ::close(fd);
        return deleted;
    }

    // Unplugs it: the process ends.
    void DetachInstrument()
    {
        if (!instrument || instrument->state() == QProcess::NotRunning)
            return;
        instrument->terminate();
        if (!instrument->waitForFinished(kPatience))
            instrument->kill();
        instrument->waitForFinished();
    }

    // A desktop whose "open" notes the file in TORVO_TEST_OPENED and succeeds (or, with
    // TORVO_TEST_OPEN_FAILS set, fails as when no program takes the file). It lies in a folder
    // that lives as long as the process, because the desktop's launcher is looked up only once.
    static void InstallDesktopOpener()
    {
        static torvo::test::TempDir tools;
        static bool made = false;
        if (!made) {
            const fs::path script = tools.Write(
                "xdg-open",
                "#!/bin/sh\n"
                "[ -n \"$TORVO_TEST_OPEN_FAILS\" ] && { echo \"no method for $1\" >&2; exit 3; }\n"
                "printf '%s\\n' \"$1\" >> \"$TORVO_TEST_OPENED\"\n");
            fs::permissions(script, fs::perms::owner_all);
            setenv("PATH", (tools.Path().string() + ":" + EnvOr("PATH", "/usr/bin:/bin")).c_str(), 1);
            made = true;
        }
    }

    static void SetViewerSetting(const char* name, const std::string& value)
    {
        torvo::QtSettingsStore::OpenViewer()->SetString("", name, value);
    }
    static void SetLanguage(const std::string& name)
    {
        torvo::QtSettingsStore::OpenVelora()->SetString("", "LangName", name);
    }

    // A record of `family` (0 flaw, 1 thickness, 2 corrosion) saved by the operating program's
    // model into the records folder as `name`.
    fs::path SaveRecord(int family, const std::string& name, const std::u16string& comment = {})
    {
        pluginui::SimRecordSpec spec;
        spec.family = family;
        spec.comment = comment;
        return SaveRecord(spec, name);
    }
    fs::path SaveRecord(const pluginui::SimRecordSpec& spec, const std::string& name,
                        const std::function<void(IModelParts&)>& adjust = {})
    {
        const fs::path path = records / name;
        EXPECT_TRUE(pluginui::SaveSimRecord(spec, tmp / "sim", path.string(), adjust));
        return path;
    }

    // A logger archive of `kind` (0 thickness, 1 corrosion) with the grid points (x, y) of a
    // 200 x 200 layout, each holding a record of the kind's family, packed as the operating
    // program's export packs it.
    fs::path SaveArchive(int kind, const std::string& name, const std::vector<std::pair<int, int>>& points)
    {
        const fs::path scratch = tmp / ("logger-" + name);
        fs::create_directories(scratch);
        const fs::path saved = SaveRecord(kind + 1, ".point-" + name);
        std::ifstream in(saved, std::ios::binary);
        const std::string record{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(saved);
        std::string index(1 + 4 * 40000, '\0'), data = {'\2', '\0'};
        index[0] = 2;
        for (const auto& [x, y] : points) {
            const uint32_t offset = uint32_t(data.size()), cell = uint32_t(x * 200 + y);
            for (int i = 0; i < 4; ++i)
                index[1 + 4 * cell + size_t(i)] = char(offset >> (8 * i));
            data += record;
        }
        const fs::path indexFile = scratch / (kind ? "CorIndex.dl" : "ThIndex.DL");
        const fs::path dataFile = scratch / (kind ? "CorData.dl" : "ThData.dl");
        std::ofstream(indexFile, std::ios::binary) << index;
        std::ofstream(dataFile, std::ios::binary) << data;
        const fs::path archive = records / name;
        std::string error;
        EXPECT_EQ(LoggerArchive::Write(archive.string(), {indexFile.string(), dataFile.string()},
                                       LoggerArchive::DefaultPassword(kind ? MeasuringFamily::Corrosion
                                                                           : MeasuringFamily::Thickness),
                                       &error),
                  1)
            << error;
        return archive;
    }

    // The five kinds of file the viewer shows, as the operating program writes them.
    void SaveEveryKind()
    {
        SaveRecord(0, "flaw.tfd", u"weld 7");
        SaveRecord(1, "wall.tth");
        SaveRecord(2, "pipe.tcr");
        SaveArchive(0, "grid.tdl", {{0, 0}, {0, 1}, {3, 2}});
        SaveArchive(1, "tank.cdl", {{1, 1}, {2, 5}});
    }

    // Starts the viewer as main does and runs `script` inside its event loop once it is up. The
    // script ends the viewer through its menu; a script that stopped early leaves it to be ended
    // here, unless `endsByItself`. The viewer's exit status.
    int RunViewer(const std::function<void()>& script, bool endsByItself = false)
    {
        QTimer::singleShot(0, [&] {
            if (!WaitUntil([] { return MainWindow() != nullptr; }, kPatience)) {
                ADD_FAILURE() << "the viewer's main window did not show";
                return;
            }
            script();
            if (CVDesk7Dlg* main = MainWindow(); main && !endsByItself)
                main->done(1);
        });
        CVDesk7App viewer({bin, lib});
        // A language change starts no second test program: the new viewer is taken as started.
        viewer.SetRestart([] { return true; });
        const int status = viewer.Run();
        controls::ResetModalLoops(); // a signal ends the dialogs of this run only
        return status;
    }

    // Ends the viewer from its File menu.
    void ExitFromMenu()
    {
        CVDesk7Dlg* main = MainWindow();
        ASSERT_NE(main, nullptr);
        using namespace ViewerCommand;
        EXPECT_TRUE(ChooseMenu(main, {MenuItem(main, 0), main->Action(kExit)}));
    }

    std::vector<std::string> OpenedDocuments() const
    {
        std::vector<std::string> lines;
        std::ifstream in(opened);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string bin = EnvOr("TORVO_BIN_DIR", "build/bin");
    std::string lib = EnvOr("TORVO_LIB_DIR", "build/lib");
    torvo::test::TempDir dir;
    fs::path tmp = dir.Path();
    fs::path records = tmp / "records";
    fs::path opened = tmp / "opened.txt";
    fs::path instrumentFiles = tmp / "instrument";
    std::unique_ptr<QProcess> instrument;
    std::vector<std::unique_ptr<torvo::test::ScopedEnv>> env;
};

} // namespace viewerapp
