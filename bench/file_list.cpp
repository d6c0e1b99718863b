// The viewer's file list on a large folder and under a copy into it.
// - ListAndRecognise: a folder of 10,000 files (records, logger archives, other files) listed and
//   recognised by the real plug-in, up to the sorted list. Goal: at most 1 s.
// - CopyIntoWatchedFolder: 1,000 files copied into the shown folder by another thread (as a file
//   manager would); the counter `relistings` is how often the list listed the folder again.
//   Bounded by the watcher: one listing per second of copying at most, plus one after it.
#include "BenchApp.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/PlugInHost.h"
#include "viewer/ui/CFileListCtrl.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QThread>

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
