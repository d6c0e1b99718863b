// The viewer's file list on a large folder and under a copy into it.
// - ListAndRecognise: a folder of 10,000 files (records, logger archives, other files) listed and
//   recognised by the real plug-in, up to the sorted list. Goal: at most 1 s.
// - ListBesideLs: a folder of 10,000 files (TORVO_BENCH_FOLDER, or one made like the first's)
//   listed up to its rows, before recognition, beside `ls -l` of the same folder in the same round,
//   the floor; the medians in milliseconds and the ratio. Goal: at most 2 x. For instruction
//   counts bench/callgrind-floors runs both under callgrind.
// - CopyIntoWatchedFolder: 1,000 files copied into the shown folder by another thread (as a file
//   manager would); the counter `relistings` is how often the list listed the folder again.
//   Bounded by the watcher: one listing per second of copying at most, plus one after it.
#include "BenchApp.h"
#include "Median.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/PlugInHost.h"
#include "viewer/ui/CFileListCtrl.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// The real plug-in, loaded once for both benchmarks and never unloaded.
torvo::viewer::PlugInTable& PlugIns()
{
    static auto* table = [] {
        auto* t = new torvo::viewer::PlugInTable;
        t->LoadPlugIn({TORVO_BENCH_BIN_DIR});
        return t;
    }();
    return *table;
}

struct Rig {
    Rig()
    {
        EnsureBenchApp();
        root = fs::temp_directory_path() / ("torvo-bench-filelist-" + std::to_string(::getpid()));
        fs::create_directories(root);
        language.LoadFromFolder(TORVO_BENCH_BIN_DIR);
        FileListContext c;
        c.language = &language;
        c.plugIns = &PlugIns();
        list = std::make_unique<CFileListCtrl>(c);
    }
    ~Rig()
    {
        list.reset();
        fs::remove_all(root);
    }
    void WaitForRecognition()
    {
        while (list->Recognising())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    fs::path root;
    torvo::viewer::CViewerLanguage language;
    std::unique_ptr<CFileListCtrl> list;
};

std::string EnvOr(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void Write(const fs::path& p)
{
    std::ofstream(p, std::ios::binary) << std::string(64, 'x');
}

void ListAndRecognise(benchmark::State& state)
{
    Rig rig;
    const fs::path folder = rig.root / "big";
    fs::create_directories(folder);
    const char* const kinds[] = {".tfd", ".tth", ".rcr", ".tdl", ".txt"};
    for (int i = 0; i < 10000; ++i)
        Write(folder / ("file" + std::to_string(i) + kinds[i % 5]));
    const QString path = QString::fromStdString(folder.string());
    for (auto _ : state) {
        rig.list->ListFolder(path);
        rig.WaitForRecognition();
    }
    state.counters["rows"] = rig.list->Model().rowCount();
}
BENCHMARK(ListAndRecognise)->Unit(benchmark::kMillisecond)->Iterations(3);

void ListBesideLs(benchmark::State& state)
{
    Rig rig;
    fs::path folder = EnvOr("TORVO_BENCH_FOLDER");
    if (folder.empty()) {
        folder = rig.root / "big";
        fs::create_directories(folder);
        const char* const kinds[] = {".tfd", ".tth", ".rcr", ".tdl", ".txt"};
        for (int i = 0; i < 10000; ++i)
            Write(folder / ("file" + std::to_string(i) + kinds[i % 5]));
    }
    const QString path = QString::fromStdString(folder.string());
    std::vector<double> list, ls;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        rig.list->ListFolder(path);
        list.push_back(double(clock.nsecsElapsed()) / 1e6);
        rig.WaitForRecognition();
        QProcess floor;
        floor.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        floor.start(QStringLiteral("ls"), {QStringLiteral("-l"), path});
        floor.waitForFinished(60000);
        ls.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["list_ms"] = Median(list);
    state.counters["ls_ms"] = Median(ls);
    state.counters["ratio"] = Median(list) / Median(ls);
    state.counters["rows"] = rig.list->Model().rowCount();
}
// TORVO_BENCH_ROUNDS sets the rounds (one under callgrind).
BENCHMARK(ListBesideLs)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(std::atoi(EnvOr("TORVO_BENCH_ROUNDS").empty() ? "9" : EnvOr("TORVO_BENCH_ROUNDS").c_str()));

void CopyIntoWatchedFolder(benchmark::State& state)
{
    Rig rig;
    const fs::path from = rig.root / "from";
    const fs::path to = rig.root / "to";
    fs::create_directories(from);
    for (int i = 0; i < 1000; ++i)
        Write(from / ("rec" + std::to_string(i) + ".tfd"));
    int relistings = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(to);
        fs::create_directories(to);
        rig.list->ListFolder(QString::fromStdString(to.string()));
        rig.WaitForRecognition();
        const int before = rig.list->Listings();
        state.ResumeTiming();
        std::atomic<bool> copied{false};
        std::thread copier([&] {
            for (const auto& e : fs::directory_iterator(from))
                fs::copy_file(e.path(), to / e.path().filename());
            copied = true;
        });
        while (!copied)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        copier.join();
        // Until the watcher has had its say about the last files.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rig.WaitForRecognition();
        relistings = rig.list->Listings() - before;
        if (rig.list->Model().rowCount() != 1000)
            state.SkipWithError("the list does not show every copied file");
    }
    state.counters["relistings"] = relistings;
}
BENCHMARK(CopyIntoWatchedFolder)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
