// The single-instance socket against the built TorvoViewer: a viewer waiting for its restart hands
// over, and the new process runs only once the old one has ended.
#include "ViewerUiSupport.h"
#include "support/TempDir.h"
#include "viewer/ui/ViewerInstance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Generous: the machine may be loaded.
constexpr int kPatience = 60000;

template <typename F> bool WaitFor(F done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(InstanceHandover, OnlyTheExactRequestOfTheSameUserIsAnswered)
{
    viewer_test::EnsureApp();
    torvo::test::TempDir dir;
    ViewerInstance running(QString::fromStdString((dir.Path() / "TorvoViewer").string()));
    ASSERT_TRUE(running.Serve());
    int forwarded = 0;
    QObject::connect(&running, &ViewerInstance::bringForward, [&] { ++forwarded; });
    for (const QByteArray& wrong :
         {QByteArray("hello"), QByteArray("TorvoViewer/1 hello\nX"), QByteArray(64, 'x')}) {
        QLocalSocket s;
        s.connectToServer(running.Path());
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(wrong);
        s.flush();
        EXPECT_TRUE(WaitFor([&] { return s.state() == QLocalSocket::UnconnectedState; }, 4000))
            << wrong.data();
        EXPECT_EQ(s.readAll(), QByteArray()) << wrong.data();
    }
    EXPECT_EQ(forwarded, 0);
}

// Connections of the same user that never send their request, and open again whenever they are
// closed, hold every place: a starting viewer is still answered, long before their time-out.
TEST(InstanceHandover, ConnectionsThatOnlyWaitDoNotKeepAStartOut)
{
    viewer_test::EnsureApp();
    torvo::test::TempDir dir;
    const QString path = QString::fromStdString((dir.Path() / "TorvoViewer").string());
    ViewerInstance running(path);
    ASSERT_TRUE(running.Serve());
    int forwarded = 0;
    QObject::connect(&running, &ViewerInstance::bringForward, [&] { ++forwarded; });

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < ViewerInstance::kMaxConnections; ++i) {
        auto& s = idle.emplace_back(std::make_unique<QLocalSocket>());
        QObject::connect(s.get(), &QLocalSocket::disconnected, s.get(),
                         [socket = s.get(), path] { socket->connectToServer(path); });
        s->connectToServer(path);
        ASSERT_TRUE(s->waitForConnected(1000));
    }
    WaitFor([] { return false; }, 200); // the running viewer takes them

    // Asked for less than the idle connections' time-out: only an answer that does not wait for
    // them to go brings the running viewer forward.
    std::atomic<int> claim{-1};
    std::thread start([&] { claim = int(ViewerInstance(path).ClaimInstance(1000, 1500)); });
    EXPECT_TRUE(WaitFor([&] { return claim >= 0; }, kPatience));
    start.join();
    EXPECT_EQ(claim, int(ViewerInstance::Claim::Forwarded));
    EXPECT_EQ(forwarded, 1);
    for (auto& s : idle)
        s->disconnect();
}

TEST(InstanceHandover, TheNewViewerWaitsForTheOldOneToEnd)
{
    viewer_test::EnsureApp();
    const char* bin = std::getenv("TORVO_BIN_DIR");
    if (!bin || !std::filesystem::exists(std::string(bin) + "/TorvoViewer"))
        GTEST_SKIP() << "TorvoViewer is not built";
    torvo::test::TempDir dir;
    for (const char* d : {"config", "home", "run"})
        std::filesystem::create_directories(dir.Path() / d);
    std::filesystem::permissions(dir.Path() / "run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const QString path = QString::fromStdString((dir.Path() / "run" / "TorvoViewer").string());

    // This test is the old viewer, waiting for its replacement after a language change.
    auto old = std::make_unique<ViewerInstance>(path);
    ASSERT_TRUE(old->Serve());
    old->SetRestartPending(true);
    bool handedOver = false;
    QObject::connect(old.get(), &ViewerInstance::handover, [&] { handedOver = true; });

    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString((dir.Path() / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.Path() / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir.Path() / "run").string()));
    env.insert("TORVO_USB_SIM", QString::fromStdString((dir.Path() / "none.sock").string()));
    next.setProcessEnvironment(env);
    next.start(QString::fromStdString(std::string(bin) + "/TorvoViewer"), {});
    ASSERT_TRUE(next.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return handedOver; }, kPatience)) << next.readAllStandardError().toStdString();
    EXPECT_FALSE(old->RestartPending()) << "cleared by the hand-over";

    // Still waiting for us: nobody else serves the path.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(next.state(), QProcess::Running);
    const QString lock = old->LockPath();
    old.reset(); // the old process ends

    // The new viewer takes the lock, and a third start brings it forward. (A start before it has
    // the lock would take the lock itself and run.)
    EXPECT_TRUE(WaitFor(
        [&] {
            qint64 pid = 0;
            QString host, app;
            return QLockFile(lock).getLockInfo(&pid, &host, &app) && pid == next.processId();
        },
        kPatience))
        << next.readAllStandardError().toStdString();
    ViewerInstance third(path);
    EXPECT_EQ(third.ClaimInstance(1000, kPatience), ViewerInstance::Claim::Forwarded)
        << next.readAllStandardError().toStdString();
    next.terminate();
    next.waitForFinished(5000);
}
