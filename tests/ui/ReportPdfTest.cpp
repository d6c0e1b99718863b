/*
 * Tests that print CPrinter documents through QtReportDevice into a PDF held in a QBuffer, and
 * draw through QtReportCanvas onto QImage pages. Each test calls EnsureApp before making any Qt
 * painting object. Print returns 1 when the job goes through and 0 when the printer name is
 * unknown. PdfImagesOf builds one page per picture and counts the image objects in the PDF, to
 * show how pictures are embedded. The mixed-drawing test compares one canvas used for every step
 * with a fresh canvas for each step, to show that no call leaks state into the next.
 */
#include "ControlsTestSupport.h"
#include "report/CPrinter.h"
#include "report/ui/QtReportDevice.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

using namespace torvo;

TEST(ReportPdf, PrintsASmallDocumentWithTitleTableAndLandscapePage)
{
    controls_test::EnsureApp();
    QBuffer pdf;
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    QtReportDevice device(&pdf);

    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const ReportImage image = ToReportImage(picture);
    ASSERT_TRUE(image.IsValid());
    // The round trip ToReportImage then ToQImage must keep pixel values; one sampled pixel of the
    // solid fill checks it.
    EXPECT_EQ(ToQImage(image).pixel(3, 3), picture.pixel(3, 3));

    CPrinter doc;
    doc.BeginPageTitle();
    doc.SetFontStyle(1);
    doc.AddText(u"Test report");
    doc.EndPageTitle();
    doc.SetAlignment(3);
    for (int i = 0; i < 80; ++i)
        doc.AddText(u"A paragraph of ordinary words that wraps over more than one line of the page.\n");
    const float widths[] = {40, 60};
    const float heights[] = {12, 30};
    doc.AddTable(2, 2, widths, heights, 2);
    doc.AddText(u"cell");
    doc.SelectCell(1, 1);
    doc.AddPicture(&image, 30, 15, 2);
    doc.EndTable();
    // Argument 2 starts the landscape page, as in PdfImagesOf, so the picture and text after it go
    // onto a turned page.
    doc.NewPage(2);
    doc.AddPicture(&image, 60, 30, 0);
    doc.AddText(u"landscape");

    ASSERT_EQ(doc.Print(device, PrintJob{u"PDF"}), 1);
    const QByteArray bytes = pdf.data();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // A page object may be followed by a newline or a space; "/Type /Pages" of the page tree
    // matches neither pattern, so only real pages count.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
}

TEST(ReportPdf, AnUnknownPrinterIsRefusedAndMeasuringFollowsTheDevice)
{
    controls_test::EnsureApp();
    QtReportDevice printers; // real printers by name
    CPrinter doc;
    doc.AddText(u"x");
    // The name matches no printer, so the job is refused with 0 before anything is drawn.
    EXPECT_EQ(doc.Print(printers, PrintJob{u"no printer has this name 7f3a"}), 0);

    // Text measured on a 300 dpi page and a 600 dpi page gives the same millimetres.
    const CFontCollection::Entry font{0, 12.0f, 0};
    auto measure = [&](int dpm) {
        QImage page(100, 100, QImage::Format_RGB32);
        page.setDotsPerMeterX(dpm);
        page.setDotsPerMeterY(dpm);
        QPainter painter(&page);
        QtReportCanvas canvas(&painter);
        return canvas.MeasureText(u"Measured text", font);
    };
    // 11811 and 23622 dots per metre are the 300 and 600 dpi pages; the widths must agree within 5
    // percent and the heights within 10.
    const ReportTextSize low = measure(11811), high = measure(23622);
    EXPECT_GT(low.width, 10.0f);
    EXPECT_NEAR(low.width, high.width, low.width * 0.05f);
    EXPECT_NEAR(low.height, high.height, low.height * 0.1f);
    EXPECT_GT(low.ascent, 0.0f);
    EXPECT_LT(low.ascent, low.height);
}

namespace
{

// The image objects in the PDF of a document of one page per picture.
int PdfImagesOf(const std::vector<const ReportImage*>& pagePictures)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QtReportDevice device(&pdf);
    CPrinter doc;
    for (size_t i = 0; i < pagePictures.size(); ++i) {
        if (i > 0)
            doc.NewPage(i == 2 ? 2 : 0); // the third page landscape: the picture drawn turned
        doc.AddPicture(pagePictures[i], 60, 30, 2);
        doc.AddText(u"below");
    }
    // -1 marks a failed print, so it cannot pass for a count of images.
    if (doc.Print(device, PrintJob{u"PDF"}) != 1)
        return -1;
    return int(pdf.data().count("/Subtype /Image"));
}

} // namespace

TEST(ReportPdf, APictureIsEmbeddedOnceHoweverManyPagesDrawIt)
{
    controls_test::EnsureApp();
    QImage blue(40, 20, QImage::Format_RGB32), red(40, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    red.fill(Qt::red);
    const ReportImage a = ToReportImage(blue), b = ToReportImage(red);

    const int once = PdfImagesOf({&a});
    ASSERT_GT(once, 0);
    // Each page's picture is a copy of its own; equal pixels still make one object (the turned
    // one on the landscape page is a second).
    EXPECT_EQ(PdfImagesOf({&a, &a}), once);
    // Pages one, two and four share one portrait object; the third page is landscape and adds the
    // turned object, giving twice the single count.
    EXPECT_EQ(PdfImagesOf({&a, &a, &a, &a}), 2 * once);
    // Different pixels make different objects, even on portrait pages only.
    EXPECT_EQ(PdfImagesOf({&a, &b}), 2 * once);
}

TEST(ReportPdf, MixedDrawingLeavesEachKindInItsOwnPlaceFontAndPen)
{
    // The canvas keeps the painter's font, pen and space between calls; every call must still come
    // out as it does on a canvas that draws nothing else.
    controls_test::EnsureApp();
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const ReportImage image = ToReportImage(picture);
    const CFontCollection::Entry small{0, 9.0f, 0}, large{0, 14.0f, 1};
    // A quarter turn (rotation terms 0, 1, -1, 0) shifted 90 along x, as a landscape page uses.
    ReportTransform landscape;
    landscape.m11 = 0;
    landscape.m12 = 1;
    landscape.m21 = -1;
    landscape.m22 = 0;
    landscape.dx = 90;
    const std::vector<std::function<void(QtReportCanvas&)>> steps = {
        [&](QtReportCanvas& c) { c.DrawText(u"Gain", small, 5, 5); },
        [&](QtReportCanvas& c) { c.DrawText(u"20 dB", small, 20, 5); },
        [&](QtReportCanvas& c) { c.DrawFrame(4, 4, 40, 12); },
        [&](QtReportCanvas& c) { c.DrawText(u"Range", large, 5, 20); },
        [&](QtReportCanvas& c) { c.DrawImage(image, 50, 5, 16, 8, false); },
        [&](QtReportCanvas& c) { c.DrawText(u"PRF", small, 50, 20); },
        [&](QtReportCanvas& c) {
            // The transform is set inside the last step, so in the apart run it lasts only for
            // these three calls, just as it comes last in the together run.
            c.SetTransform(landscape);
            c.DrawText(u"turned", large, 40, 10);
            c.DrawFrame(38, 8, 30, 10);
            c.DrawText(u"again", small, 40, 30);
        },
    };
    auto blank = [] {
        QImage page(400, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        return page;
    };
    // Both images are painted by the same steps; together keeps one painter and canvas throughout,
    // apart makes new ones for each step, and equal images mean no font, pen or transform carries
    // over.
    QImage together = blank(), apart = blank();
    {
        QPainter p(&together);
        QtReportCanvas canvas(&p);
        for (const auto& step : steps)
            step(canvas);
    }
    for (const auto& step : steps) {
        QPainter p(&apart);
        QtReportCanvas canvas(&p);
        step(canvas);
    }
    EXPECT_EQ(together, apart);
}
