// Lays out a long report (text, tables, page breaks, a page title) with a measurer of fixed
// character widths, so that the figure is the layout engine's own cost.
#include "bench/Median.h"
#include "report/CPrinter.h"
#include "report/ReportPageState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{

using namespace torvo;

class FixedCanvas : public IReportCanvas
{
  public:
    // Width is font size / 6 per character, height half the size and the third value 0.8 of that
    // height: size 12 and 10 characters give 20, 6 and 4.8.
    ReportTextSize MeasureText(std::u16string_view text, const CFontCollection::Entry& font) override
    {
        const float h = font.size * 0.5f;
        return {font.size / 6.0f * float(text.size()), h, 0.8f * h};
    }
    // Drawing only counts calls in drawn; the transform is stored and handed back, clipping is
    // ignored.
    void DrawText(std::u16string_view, const CFontCollection::Entry&, float, float) override { ++drawn; }
    void DrawImage(const ReportImage&, float, float, float, float, bool) override { ++drawn; }
    ReportTransform Transform() const override { return t; }
    void SetTransform(const ReportTransform& transform) override { t = transform; }
    void SetClip(float, float, float, float) override {}
    void ResetClip() override {}
    ReportTransform t;
    long drawn = 0;
};

// Every call succeeds; pages starts at 1 for the first page and grows by one per NewPage.
class NullDevice : public IReportDevice
{
  public:
    bool Open(const std::u16string&, bool) override { return true; }
    bool BeginDocument(const std::u16string&) override { return true; }
    IReportCanvas& Canvas() override { return canvas; }
    bool NewPage() override
    {
        ++pages;
        return true;
    }
    bool EndDocument() override { return true; }
    FixedCanvas canvas;
    long pages = 1;
};

void BuildReport(CPrinter& doc, int sections)
{
    const float widths[] = {40, 40, 40, 40};
    const float heights[] = {8, 8, 8, 8};
    doc.BeginPageTitle();
    doc.SetFontStyle(1);
    doc.AddText(u"Inspection report\nPage title line two");
    doc.EndPageTitle();
    for (int s = 0; s < sections; ++s) {
        doc.SetAlignment(s % 4);
        doc.AddText(u"Section heading\n");
        for (int p = 0; p < 5; ++p)
            doc.AddText(u"Wall thickness readings were taken along the weld at regular intervals and "
                        u"compared with the nominal value of the pipe; every reading lies within the "
                        u"tolerance given by the drawing, apart from those listed in the table below.\n");
        // A 4 x 4 table of cells 40 wide and 8 high, each filled through SelectCell before
        // EndTable.
        doc.AddTable(4, 4, widths, heights, 2);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                doc.SelectCell(r, c);
                doc.AddText(u"12.34 mm");
            }
        doc.EndTable();
        // After every 50th section (s = 49, 99, 149, ...) comes a page break, with argument 2 at
        // 49, 149, ... and 1 at 99, 199, ...; 100 sections give two breaks.
        if (s % 50 == 49)
            doc.NewPage(s % 100 == 49 ? 2 : 1);
    }
}

void BM_LayoutLongReport(benchmark::State& state)
{
    const PrintJob job{u"bench"};
    long pages = 0;
    for (auto _ : state) {
        // Building the report and the device, and below destroying the report, are paused out, so
        // only Print is timed; pages keeps the count from the last iteration.
        state.PauseTiming();
        auto doc = std::make_unique<CPrinter>();
        BuildReport(*doc, static_cast<int>(state.range(0)));
        NullDevice device;
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->Print(device, job));
        pages = device.pages;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_LayoutLongReport)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Prints a report of `sections` built just before; returns the milliseconds printing took.
double TimePrint(int sections)
{
    // The report is built before the clock starts, so the result is printing time alone.
    auto doc = std::make_unique<CPrinter>();
    BuildReport(*doc, sections);
    NullDevice device;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(doc->Print(device, PrintJob{u"bench"}));
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// How the layout scales: 4,000 sections against 100, taken in turn, so that a machine busy with
// other work weighs on both alike; the ratio is that of the medians.
void BM_LayoutScaling(benchmark::State& state)
{
    constexpr int kSmall = 100, kLarge = 4000;
    std::vector<double> small, large;
    for (auto _ : state) {
        double spent = 0.0;
        // Three small prints to one large print per iteration; the manual iteration time is their
        // sum in seconds.
        for (int i = 0; i < 3; ++i) {
            small.push_back(TimePrint(kSmall));
            spent += small.back();
        }
        large.push_back(TimePrint(kLarge));
        state.SetIterationTime((spent + large.back()) / 1000.0);
    }
    // Medians over the 40 iterations, of 120 small and 40 large times; e.g. 400 ms for 4,000
    // sections against 10 ms for 100 gives a ratio of 40.
    const double smallMs = Median(small);
    const double largeMs = Median(large);
    state.counters["ms_100"] = smallMs;
    state.counters["ms_4000"] = largeMs;
    state.counters["ratio"] = largeMs / smallMs;
}
BENCHMARK(BM_LayoutScaling)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
