// A ten-page report shaped like the report of a viewed record (title, file line, A-scan picture,
// result lines, a 4 x 4 settings table on each page) written to a PDF file through Qt and to a
// Word document by the plug-in's own writer.
#include "BenchApp.h"

#include "plugin/CWordDocument.h"
#include "plugin/PrintToWord.h"
#include "report/CPrinter.h"
#include "report/ui/QtReportDevice.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <string>

namespace
{

using namespace torvo;

// Page count shared by both builders and the per-page byte counters; the file line's single-digit
// page number holds for up to 10 pages.
constexpr int kPages = 10;

ReportImage AScanPicture()
{
    // An A-scan print image's size: white with a black trace of echoes.
    ReportImage image;
    image.width = 800;
    image.height = 385;
    // 800 x 385 pixels, all 0xFFFFFFFF white, then one 0xFF000000 black pixel per column.
    image.pixels.assign(static_cast<size_t>(image.width * image.height), 0xFFFFFFFF);
    for (int x = 0; x < image.width; ++x) {
        // Columns whose x / 7 is a multiple of 11 get a spike of up to 299 rows, the rest a jitter
        // of 0 to 8, so y stays in 81..380: x = 1 gives 380 - 37 = 343, x = 7 gives 380 - 1 = 379.
        const int y = 380 - ((x / 7) % 11 == 0 ? (x * 37) % 300 : (x * 13) % 9);
        image.pixels[static_cast<size_t>(y * image.width + x)] = 0xFF000000;
    }
    return image;
}

void BuildTenPages(CPrinter& report, const ReportImage& ascan)
{
    report.SetPageSetup(25, 20, 25, 20);
    report.BeginPageTitle();
    report.SetAlignment(2);
    report.SetFontSize(22);
    report.SetFontStyle(1);
    report.AddText(u"Velora Torvo A-Scan and Setup List");
    report.NewParagraph();
    report.SetFontSize(12);
    report.NewParagraph();
    report.EndPageTitle();
    const float widths[4] = {40, 40, 40, 40}, heights[4] = {20, 20, 20, 20};
    for (int page = 0; page < kPages; ++page) {
        // Page 0 follows straight after the page title; each later page starts with NewPage(0).
        if (page > 0)
            report.NewPage(0);
        report.SetAlignment(2);
        report.SetFontSize(12);
        // u'0' + page yields one digit, WELD_0 to WELD_9 over the ten pages.
        report.AddText(u"WELD_" + std::u16string(1, static_cast<char16_t>(u'0' + page)) + u".tfd - Seam 4");
        report.NewParagraph();
        report.SetFontSize(8);
        // 150 wide and 150 x 385 / 800 = 72.19 high, which keeps the picture's aspect ratio.
        report.AddPicture(&ascan, 150, 150.0f * 385 / 800);
        report.NewParagraph();
        for (int line = 0; line < 3; ++line) {
            report.AddText(u"T(A) = 2.51 µs; s(A) = 7.4 mm; V(A) = 7.9 dB; H(A) = 49.4%;");
            report.NewParagraph();
        }
        report.SetFontSize(10);
        report.NewParagraph();
        report.AddTable(widths, heights);
        // Each cell gets a bold "GROUP:" line, then three regular lines at size 9; the next cell
        // sets style and size again, since the last cell's values stay in force.
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                report.SelectCell(r, c);
                report.SetFontStyle(1);
                report.AddText(u"GROUP:\n");
                report.SetFontStyle(0);
                report.SetFontSize(9);
                report.AddText(u"Gain=20 dB\nRange=30 mm\nPRF=200 Hz");
            }
        }
        report.EndTable();
    }
}

void BM_TenPageReportToPdf(benchmark::State& state)
{
    EnsureBenchApp();
    QTemporaryDir dir;
    const ReportImage ascan = AScanPicture();
    const PrintJob job{u"##PDF##"};
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        CPrinter report;
        BuildTenPages(report, ascan);
        QFile file(path);
        // The file is opened and truncated each iteration before the device wraps it; Print must
        // return 1 or the run is marked failed.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QtReportDevice pdf(&file);
        if (report.Print(pdf, job) != 1)
            state.SkipWithError("the PDF was not written");
    }
    // Size of the last iteration's file divided over the ten pages.
    state.counters["pdf_bytes_per_page"] = double(QFileInfo(path).size()) / kPages;
}
BENCHMARK(BM_TenPageReportToPdf)->Unit(benchmark::kMillisecond);

// The floor: the same ten pages drawn straight through Qt's PDF printer, one shared picture, fonts
// made once, no layout engine (what the report may cost at best).
void BM_TenPageFloorToPdf(benchmark::State& state)
{
    EnsureBenchApp();
    QTemporaryDir dir;
    const ReportImage ascan = AScanPicture();
    // The QImage wraps ascan's pixels without copying them, so ascan must outlive it; both live to
    // the end of the function.
    const QImage picture(reinterpret_cast<const uchar*>(ascan.pixels.data()), ascan.width, ascan.height,
                         QImage::Format_ARGB32);
    const QString path = dir.filePath(QStringLiteral("floor.pdf"));
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setFullPage(true);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&printer);
        // Device dots per millimetre, e.g. a resolution of 1200 gives about 47.24.
        const double mm = printer.resolution() / 25.4;
        QFont title(QStringLiteral("Liberation Sans"), 22, QFont::Bold),
            line(QStringLiteral("Liberation Sans"), 12), small(QStringLiteral("Liberation Sans"), 8),
            cellBold(QStringLiteral("Liberation Sans"), 10, QFont::Bold),
            cell(QStringLiteral("Liberation Sans"), 9);
        for (int page = 0; page < kPages; ++page) {
            if (page > 0)
                printer.newPage();
            double y = 20 * mm;
            const double left = 25 * mm, width = 160 * mm;
            p.setFont(title);
            p.drawText(QRectF(left, y, width, 12 * mm), Qt::AlignHCenter,
                       QStringLiteral("Velora Torvo A-Scan and Setup List"));
            y += 16 * mm;
            p.setFont(line);
            p.drawText(QRectF(left, y, width, 6 * mm), Qt::AlignHCenter,
                       QStringLiteral("WELD_%1.tfd - Seam 4").arg(page));
            y += 8 * mm;
            // Inset by 5 mm so the 150 mm picture sits centred in the 160 mm width.
            const QRectF target(left + 5 * mm, y, 150 * mm, 150.0 * mm * 385 / 800);
            p.drawImage(target, picture);
            y += target.height() + 2 * mm;
            p.setFont(small);
            for (int l = 0; l < 3; ++l) {
                p.drawText(QRectF(left, y, width, 4 * mm), Qt::AlignHCenter,
                           QStringLiteral("T(A) = 2.51 µs; s(A) = 7.4 mm; V(A) = 7.9 dB; H(A) = 49.4%;"));
                y += 4 * mm;
            }
            y += 6 * mm;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    // Cells placed directly: column c at left + 40c mm, row r at y + 20r mm, with
                    // text inset 1 mm and the values 6 mm down.
                    const QRectF box(left + c * 40 * mm, y + r * 20 * mm, 40 * mm, 20 * mm);
                    p.drawRect(box);
                    p.setFont(cellBold);
                    p.drawText(box.adjusted(mm, mm, 0, 0), QStringLiteral("GROUP:"));
                    p.setFont(cell);
                    p.drawText(box.adjusted(mm, 6 * mm, 0, 0),
                               QStringLiteral("Gain=20 dB\nRange=30 mm\nPRF=200 Hz"));
                }
            }
        }
        // Ending the painter finishes this iteration's PDF before the next iteration's QPrinter
        // opens the same path.
        p.end();
    }
    state.counters["pdf_bytes_per_page"] = double(QFileInfo(path).size()) / kPages;
}
BENCHMARK(BM_TenPageFloorToPdf)->Unit(benchmark::kMillisecond);

void BM_TenPageReportToWord(benchmark::State& state)
{
    QTemporaryDir dir;
    const ReportImage ascan = AScanPicture();
    const std::string path = dir.filePath(QStringLiteral("report.docx")).toStdString();
    for (auto _ : state) {
        CPrinter report;
        BuildTenPages(report, ascan);
        CWordDocument word;
        // Every font index maps to Liberation Sans; no application object is set up here, unlike
        // the PDF runs.
        PrintToWord(report, word, [](int) { return std::u16string(u"Liberation Sans"); });
        std::string error;
        // SaveAs reports failure through error, which becomes the skip message.
        if (!word.SaveAs(path, error))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_TenPageReportToWord)->Unit(benchmark::kMillisecond);

} // namespace
