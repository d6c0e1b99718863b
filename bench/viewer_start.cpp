// The viewer's start-up to its first paint, beside the floor of a minimal Qt window's start-up to
// its first paint (a window with one line of text), both on the same platform (offscreen unless
// QT_QPA_PLATFORM names another).
// - StartToFirstPaint: each round starts this program twice as a child, once as the minimal
//   window and once as the viewer (its real start-up: language, instrument link, main window
//   with its tree and list; the printers, the plug-in and the saved folder follow the first
//   paint), each ending at its first paint; reported are the medians of both, in milliseconds,
//   and the ratio. Goal: the viewer at most 1.5 x the window.
// - For instruction counts (load-independent) run the two children under callgrind:
//   `bench_viewer_start --window` and `bench_viewer_start --viewer`; bench/callgrind-floors does
//   that and prints the ratio.
#include "Median.h"
#include "viewer/app/CVDesk7App.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// Ends the process once the first paint of a window is done (its widgets drawn, text and all):
// what follows is no longer start-up.
class FirstPaint : public QObject
{
  public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                ::_exit(0);
            });
        return false;
    }
};

int RunChild(bool viewer, int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    if (!viewer) {
        // The least a program's window shows: one line of text, in the platform's font.
        QLabel window(QStringLiteral("Velora Torvo Viewer"));
        window.resize(800, 600);
        window.show();
        return QApplication::exec();
    }
    CVDesk7App::NameApplication();
    CVDesk7App start({TORVO_BENCH_BIN_DIR, TORVO_BENCH_BIN_DIR "/../lib"});
    return start.Run();
}

// A user of their own for the children: no settings, no running viewer, no instrument.
QProcessEnvironment ChildEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home + QLatin1Char('/') + QString::fromLatin1(name));
    env.insert(QStringLiteral("TORVO_USB_SIM"), home + QStringLiteral("/no-instrument"));
    return env;
}

double TimeChild(const char* program, const char* mode, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(QString::fromLocal8Bit(program), {QString::fromLatin1(mode)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

const char* g_program = nullptr;

void StartToFirstPaint(benchmark::State& state)
{
    QTemporaryDir home;
    const QProcessEnvironment env = ChildEnvironment(home.path());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    QFile::setPermissions(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<double> window, viewer;
    for (auto _ : state) {
        const double w = TimeChild(g_program, "--window", env);
        // A viewer ended at its first paint leaves its single-instance files: each starts afresh.
        QDir(home.path() + QStringLiteral("/XDG_RUNTIME_DIR")).removeRecursively();
        QDir(home.path()).mkpath(QStringLiteral("XDG_RUNTIME_DIR"));
        QFile::setPermissions(home.path() + QStringLiteral("/XDG_RUNTIME_DIR"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const double v = TimeChild(g_program, "--viewer", env);
        if (w < 0 || v < 0) {
            state.SkipWithError("a child did not reach its first paint");
            return;
        }
        window.push_back(w);
        viewer.push_back(v);
    }
    state.counters["window_ms"] = Median(window);
    state.counters["viewer_ms"] = Median(viewer);
    state.counters["ratio"] = Median(viewer) / Median(window);
}
BENCHMARK(StartToFirstPaint)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--window") == 0 || std::strcmp(argv[1], "--viewer") == 0))
        return RunChild(std::strcmp(argv[1], "--viewer") == 0, argc, argv);
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    g_program = self.c_str();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
