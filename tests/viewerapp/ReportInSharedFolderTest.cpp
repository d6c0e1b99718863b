// Root's viewer saves a report into a folder another local account owns, while that account
// swaps each new file of the folder for a link to a file only root may write, as soon as it is
// made. The report is written through the descriptor that made its file: root's file keeps its
// content, no link takes the report's name, and the operator is told the report was not written.
#include "ViewerAppFixture.h"
#include "support/TestAccounts.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>

#include <memory>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace viewerapp
{
namespace
{

constexpr int kFileMenu = 0, kPrintItem = 0;

// A process of `uid` that, until Stop, puts a link to `target` in place of every hidden file made
// in `folder`; Swaps() tells how many it swapped.
class LinkSwapper
{
  public:
    LinkSwapper(uid_t uid, gid_t gid, const std::string& folder, const std::string& target)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(m_stop, O_CLOEXEC) != 0 ||
            ::pipe2(m_swaps, O_CLOEXEC) != 0)
            return;
        // Everything the child needs is made before the fork: it makes only system calls (the
        // test has threads).
        char path[4096];
        const size_t folderLength = folder.size();
        if (folderLength + 1 + NAME_MAX + 1 > sizeof path)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(m_stop[1]);
            ::close(m_swaps[0]);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            if (!torvo::test::BecomeAccount(uid, gid) || watch < 0 ||
                ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0)
                ::_exit(2);
            ::close(ready[1]);
            std::memcpy(path, folder.c_str(), folderLength);
            path[folderLength] = '/';
            alignas(inotify_event) char events[4096];
            for (;;) {
                pollfd p[2] = {{watch, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (::poll(p, 2, -1) < 0 || p[1].revents)
                    ::_exit(0);
                const ssize_t n = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; n > 0 && at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                    at += ssize_t(sizeof(inotify_event) + e->len);
                    if (e->len == 0 || e->name[0] != '.')
                        continue;
                    const size_t length = ::strnlen(e->name, e->len);
                    std::memcpy(path + folderLength + 1, e->name, length);
                    path[folderLength + 1 + length] = '\0';
                    if (::unlink(path) == 0 && ::symlink(target.c_str(), path) == 0)
                        (void)!::write(m_swaps[1], "s", 1);
                }
            }
        }
        ::close(ready[1]);
        ::close(m_stop[0]);
        ::close(m_swaps[1]);
        char byte;
        // The pipe closes once the child watches (or ended).
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
        int status = 0;
        m_watching = m_child > 0 && ::waitpid(m_child, &status, WNOHANG) == 0;
    }
    ~LinkSwapper() { Stop(); }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    bool Watching() const { return m_watching; }
    int Swaps()
    {
        char buffer[64];
        const int flags = ::fcntl(m_swaps[0], F_GETFL);
        ::fcntl(m_swaps[0], F_SETFL, flags | O_NONBLOCK);
        for (ssize_t n; (n = ::read(m_swaps[0], buffer, sizeof buffer)) > 0;)
            m_count += int(n);
        return m_count;
    }
    void Stop()
    {
        if (m_child <= 0)
            return;
        ::close(m_stop[1]);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
        ::close(m_swaps[0]);
    }

  private:
    pid_t m_child = -1;
    int m_stop[2] = {-1, -1};
    int m_swaps[2] = {-1, -1};
    int m_count = 0;
    bool m_watching = false;
};

// Prints the open review window to a PDF named `path` through its File menu and the save dialog,
// answering the box that may follow; the box's text, empty when none came.
QString PrintToPdf(QWidget* review, const QString& path)
{
    // The dialog takes typing once it is active with the focus in its name box.
    WhenShown(
        [](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            return name && dialog->isActiveWindow() && name->hasFocus();
        },
        [path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            dialog->selectFile(path);
            Key(dialog, Qt::Key_Return);
        });
    const auto said = std::make_shared<QString>();
    WhenShown([](QWidget* w) { return IsA(w, "QMessageBox"); },
              [said](QWidget* w) {
                  auto* box = qobject_cast<QMessageBox*>(w);
                  *said = box->text();
                  Click(box->buttons().front());
              },
              kPatience);
    // The command, its dialog and its box run inside this call.
    EXPECT_TRUE(ChooseMenu(review, {MenuItem(review, kFileMenu), MenuItem(review, kFileMenu, kPrintItem)}));
    return *said;
}

} // namespace

TEST_F(ViewerApp, RootsReportInAFolderOfAnotherAccountIsNeverWrittenThroughTheirLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another account needs root";
    torvo::test::TestAccounts accounts;
    const std::string user = accounts.AddUser("rfd");
    if (user.empty())
        GTEST_SKIP() << "no test account can be made here";
    const uid_t uid = torvo::test::TestAccounts::Uid(user);
    const gid_t gid = torvo::test::TestAccounts::Gid(user);
    ASSERT_EQ(::chmod(tmp.c_str(), 0755), 0); // the account reaches its folder in it
    const fs::path shared = tmp / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), uid, gid), 0);
    const fs::path sentinel = tmp / "root-only.conf";
    std::ofstream(sentinel) << "root's own\n";
    ASSERT_EQ(::chmod(sentinel.c_str(), 0600), 0);
    SaveRecord(0, "flaw.tfd", u"weld 7");

    const QString report = QString::fromStdString((shared / "flaw.pdf").string());
    const int status = RunViewer([&] {
        ASSERT_TRUE(OpenFromList("flaw.tfd"));
        QWidget* review = ReviewWindow("flaw.tfd");
        {
            LinkSwapper swapper(uid, gid, shared.string(), sentinel.string());
            ASSERT_TRUE(swapper.Watching());
            const QString said = PrintToPdf(review, report);
            EXPECT_GE(swapper.Swaps(), 1) << "the report's file was never swapped";
            EXPECT_TRUE(said.startsWith(QStringLiteral("The report could not be written to")))
                << said.toStdString();
        }
        EXPECT_EQ(torvo::test::TempDir::Read(sentinel), "root's own\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(shared / "flaw.pdf")));
        // With no one swapping, the report is written there whole.
        EXPECT_EQ(PrintToPdf(review, report), QString());
        EXPECT_EQ(torvo::test::TempDir::Read(shared / "flaw.pdf").substr(0, 5), "%PDF-");
        ExitFromMenu();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(torvo::test::TempDir::Read(sentinel), "root's own\n");
}

} // namespace viewerapp
