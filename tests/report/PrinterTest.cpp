/*
 * Drives the document builder CPrinter through its public calls and checks both the chain of print
 * objects it builds and what printing records on a FakeDevice. Building calls add paragraphs,
 * pictures, tables and page breaks to the chain. Print opens the device by the job's printer name,
 * begins a document, then lays the chain out and draws it. A second Print on the same document
 * returns 0. Positions are read on the physical sheet and follow from the fake metrics: 2 mm per
 * character at 12 points and half the point size as line height.
 */
#include "ReportFakes.h"

#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CPrinter.h"
#include "report/CTTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

using namespace torvo;
using reporttest::FakeDevice;

namespace
{

class Printer : public ::testing::Test
{
  protected:
    FakeDevice device;
    // Only the printer name "Fake" opens the fake device.
    const PrintJob job{u"Fake"};
};

// The text of each paragraph of the document, in order.
std::vector<std::u16string> Paragraphs(const CPrinter& doc)
{
    std::vector<std::u16string> out;
    // Only top-level paragraphs count: pictures, tables and the text inside cells are not
    // collected.
    for (const CPrintObject* o = doc.First(); o; o = o->Next())
        if (auto* p = dynamic_cast<const CParagraph*>(o)) {
            std::u16string text;
            for (const TextRun& r : p->Runs())
                text += r.text;
            out.push_back(text);
        }
    return out;
}

} // namespace

TEST_F(Printer, NewlinesAndParagraphBreaksMakeParagraphs)
{
    struct Case {
        const char* name;
        std::function<void(CPrinter&)> build;
        std::vector<std::u16string> paragraphs;
    };
    // A newline ends the paragraph, but a trailing one leaves an open paragraph that the next text
    // fills; a second newline or break in a row makes an empty paragraph, and a picture also ends
    // the paragraph before it.
    const Case cases[] = {
        {"newline inside", [](CPrinter& d) { d.AddText(u"ab\ncd"); }, {u"ab", u"cd"}},
        {"trailing newline",
         [](CPrinter& d) {
             d.AddText(u"ab\n");
             d.AddText(u"cd");
         },
         {u"ab", u"cd"}},
        {"two newlines",
         [](CPrinter& d) {
             d.AddText(u"ab");
             d.AddText(u"\n\n");
             d.AddText(u"cd");
         },
         {u"ab", u"", u"cd"}},
        {"two breaks",
         [](CPrinter& d) {
             d.AddText(u"ab");
             d.NewParagraph();
             d.NewParagraph();
             d.AddText(u"cd");
         },
         {u"ab", u"", u"cd"}},
        {"one break",
         [](CPrinter& d) {
             d.AddText(u"ab");
             d.NewParagraph();
             d.AddText(u"cd");
         },
         {u"ab", u"cd"}},
        {"text after a picture",
         [](CPrinter& d) {
             // The image is a local, which the document copies, as the last test shows.
             ReportImage i{1, 1, {0}};
             d.AddText(u"ab");
             d.AddPicture(&i, 5, 5);
             d.AddText(u"cd");
         },
         {u"ab", u"cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrinter doc;
        c.build(doc);
        EXPECT_EQ(Paragraphs(doc), c.paragraphs);
    }
}

TEST_F(Printer, SettingsGoToTheLastObjectAndAlignmentToTheEndedParagraph)
{
    CPrinter doc;
    doc.AddText(u"ab");
    doc.NewParagraph();
    // Set after the break, the alignment shows on both the finished paragraph and the next one,
    // while the font size reaches only the new text's run.
    doc.SetAlignment(2);
    doc.SetFontSize(20);
    doc.AddText(u"cd");
    const auto* first = dynamic_cast<const CParagraph*>(doc.First());
    const auto* second = dynamic_cast<const CParagraph*>(first->Next());
    EXPECT_EQ(first->GetAlignment(), 2);
    EXPECT_EQ(second->GetAlignment(), 2);
    EXPECT_EQ(second->Runs()[0].size, 20.0f);

    // Page setup only while the document is empty.
    doc.SetPageSetup(1, 1, 20, 20, 20, 20);
    // The page setup was ignored because the document already holds text, so orientation and paper
    // stay at their defaults.
    EXPECT_EQ(doc.IsLandscape(), 0);
    EXPECT_EQ(doc.IsLetter(), 0);
}

TEST_F(Printer, TableModeRoutesTextToTheSelectedCell)
{
    const float widths[] = {30, 30};
    const float heights[] = {10, 10};
    CPrinter doc;
    doc.AddText(u"before");
    doc.AddTable(2, 2, widths, heights, 0);
    doc.AddTable(1, 1, widths, heights, 0); // ignored in table mode
    doc.SelectCell(1, 1);
    doc.AddText(u"cell");
    // EndTable leaves table mode, so "after" becomes a top-level paragraph again.
    doc.EndTable();
    doc.AddText(u"after");
    // The table follows the "before" paragraph directly, and text sent to its cell never reaches
    // the top-level paragraphs.
    auto* table = dynamic_cast<const CTTable*>(doc.First()->Next());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_NE(const_cast<CTTable*>(table)->GetCell(1, 1)->First(), nullptr);
    EXPECT_EQ(Paragraphs(doc), (std::vector<std::u16string>{u"before", u"after"}));
}

TEST_F(Printer, PrintRefusesWithoutDocumentOrPrinterAndPrintsOnce)
{
    {
        CPrinter empty;
        // An empty document refuses before opening any printer.
        EXPECT_EQ(empty.Print(device, job), 0);
        EXPECT_TRUE(device.openedName.empty());
    }
    CPrinter doc;
    doc.AddText(u"x");
    // A job without a printer name is refused without calling Open.
    EXPECT_EQ(doc.Print(device, PrintJob{}), 0);
    EXPECT_TRUE(device.openedName.empty());

    // Open fails for any name but "Fake", and BeginDocument is never reached.
    EXPECT_EQ(doc.Print(device, PrintJob{u"No such printer"}), 0);
    EXPECT_TRUE(device.documentName.empty());

    device.beginOk = false;
    EXPECT_EQ(doc.Print(device, job), 0);
    device.beginOk = true;

    // Without a title in the job, the default document name is used.
    EXPECT_EQ(doc.Print(device, job), 1);
    EXPECT_EQ(device.documentName, u"Velora Torvo");
    EXPECT_EQ(device.ended, 1);
    EXPECT_EQ(doc.Print(device, job), 0); // layout has rewritten the chain

    CPrinter named;
    named.AddText(u"y");
    // A title in the job becomes the document name.
    EXPECT_EQ(named.Print(device, PrintJob{u"Fake", u"Host title"}), 1);
    EXPECT_EQ(device.documentName, u"Host title");
}

TEST_F(Printer, ThePageTitleRepeatsOnEveryPageAboveTheBody)
{
    CPrinter doc;
    doc.SetPageSetup(1, 0, 10, 10, 10, 10); // Letter: 279.4 - 20 mm of body and title a page
    doc.BeginPageTitle();
    // At 24 points a line is 12 high, so body text starts 12 below the title.
    doc.SetFontSize(24); // 12 mm
    doc.AddText(u"Title");
    doc.EndPageTitle();
    for (int i = 0; i < 45; ++i) // 45 lines of 6 mm: 43 fit below the title
        doc.AddText(u"line\n");
    ASSERT_EQ(doc.Print(device, job), 1);
    EXPECT_TRUE(device.letter);
    ASSERT_EQ(device.Pages(), 2);
    // Each page starts with the title at the margin corner (10, 10) and the first body line at 10
    // + 12 = 22.
    for (int page = 0; page < 2; ++page) {
        const auto texts = device.canvas.OnPage(page);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, u"Title");
        EXPECT_FLOAT_EQ(texts[0].y, 10.0f);
        EXPECT_FLOAT_EQ(texts[0].x, 10.0f);
        EXPECT_EQ(texts[1].text, u"line");
        EXPECT_FLOAT_EQ(texts[1].y, 22.0f);
    }
    EXPECT_EQ(device.canvas.OnPage(0).size(), 1u + 43u);
}

TEST_F(Printer, LandscapePagesAreLaidOutWideAndDrawnTurned)
{
    ReportImage image{1, 1, {0xFF000000u}};
    CPrinter doc;
    doc.AddText(u"p");
    // NewPage(2) starts a landscape page and NewPage(1) returns to portrait, as the three pages
    // checked below show.
    doc.NewPage(2);
    std::u16string wide;
    for (int i = 0; i < 40; ++i) // 40 words: 238 mm, wider than a portrait page's 190
        wide += u"ab ";
    doc.AddText(wide);
    doc.AddPicture(&image, 20, 10, 0);
    doc.NewPage(1);
    doc.AddText(u"q");
    ASSERT_EQ(doc.Print(device, job), 1);
    ASSERT_EQ(device.Pages(), 3);

    EXPECT_FLOAT_EQ(device.canvas.OnPage(0)[0].x, 10.0f);
    const auto landscape = device.canvas.OnPage(1);
    // Each word is drawn as its own text, and all 40 fit on one line of the wide page.
    ASSERT_EQ(landscape.size(), 40u); // one line
    for (const auto& t : landscape)
        EXPECT_FLOAT_EQ(t.x, 210.0f - 10.0f); // one line: one distance from the sheet's top edge
    // Down the turned sheet, words step by their 6 mm width from the left margin: 10, then 16.
    EXPECT_FLOAT_EQ(landscape[0].y, 10.0f);
    EXPECT_FLOAT_EQ(landscape[1].y, 16.0f);
    ASSERT_EQ(device.canvas.images.size(), 1u);
    const auto& picture = device.canvas.images[0];
    EXPECT_TRUE(picture.turned);
    EXPECT_TRUE(picture.identity);
    // The picture follows the 6 high line, so on the sheet it starts 210 - 10 - 6 - 10 = 184
    // across and 10 down at the margin.
    EXPECT_FLOAT_EQ(picture.x, 210 - 10 - 6 - 10);
    EXPECT_FLOAT_EQ(picture.y, 10);

    const auto back = device.canvas.OnPage(2);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].x, 10.0f);
    EXPECT_FLOAT_EQ(back[0].y, 10.0f);
}

namespace
{

// A document of many pages: a page title, paragraphs in two sizes, a table with a picture in a cell
// and a landscape part. The variants differ in page setup, sizes and orientation, so that two of
// them sharing a page or a font cache would draw differently.
void BuildMixedDocument(CPrinter& doc, int variant)
{
    static const ReportImage image{1, 1, {0xFF000000u}};
    const float widths[] = {30, 40};
    const float heights[] = {12, 20};
    // Variant 1 also selects Letter and a first margin of 15 instead of 10.
    doc.SetPageSetup(variant, 0, 10.0f + float(variant) * 5.0f, 10, 10, 10);
    doc.BeginPageTitle();
    doc.SetFontSize(variant ? 16.0f : 24.0f);
    doc.AddText(variant ? u"Second" : u"First");
    doc.EndPageTitle();
    for (int i = 0; i < 120; ++i) {
        // Odd paragraphs are 12 points; even ones are 10 or 18, by variant.
        doc.SetFontSize(i % 2 ? 12.0f : 10.0f + float(variant) * 8.0f);
        doc.SetAlignment((i + variant) % 4);
        doc.AddText(u"words that wrap over more than one line of the page in either size\n");
        // Tables come after paragraphs 20, 60 and 100, each followed by a page break whose
        // orientation argument alternates between 2 and 1, in opposite order for the two variants.
        if (i % 40 == 20) {
            doc.AddTable(2, 2, widths, heights, variant);
            doc.AddText(u"cell");
            doc.SelectCell(1, 1);
            doc.AddPicture(&image, 20, 10, 2);
            doc.EndTable();
            doc.NewPage(i % 80 == 20 ? 2 - variant : 1 + variant);
        }
    }
}

struct Drawing {
    int result = 0;
    int pages = 0;
    std::vector<reporttest::DrawnText> texts;
    std::vector<reporttest::DrawnImage> images;
    // Defaulted equality compares every recorded text and image, so any stray coordinate, size or
    // page number makes two drawings differ.
    bool operator==(const Drawing&) const = default;
};

Drawing PrintMixedDocument(int variant, std::latch* start = nullptr)
{
    CPrinter doc;
    BuildMixedDocument(doc, variant);
    FakeDevice device;
    // Building happens before the latch, so the two threads overlap in Print, where layout and
    // drawing run.
    if (start)
        start->arrive_and_wait();
    Drawing out;
    out.result = doc.Print(device, PrintJob{u"Fake"});
    out.pages = device.Pages();
    out.texts = std::move(device.canvas.texts);
    out.images = std::move(device.canvas.images);
    return out;
}

} // namespace

TEST_F(Printer, TwoReportsLaidOutOnTwoThreadsAtOnceGiveTheSamePagesAsOneAfterTheOther)
{
    const Drawing first = PrintMixedDocument(0);
    const Drawing second = PrintMixedDocument(1);
    ASSERT_EQ(first.result, 1);
    ASSERT_EQ(second.result, 1);
    ASSERT_GT(first.pages, 3);
    // The two variants must draw differently, or a mix-up between threads could not be seen.
    ASSERT_NE(first, second);
    for (int round = 0; round < 10; ++round) {
        Drawing a, b;
        // A latch of two releases both threads only once both documents are built.
        std::latch start(2);
        std::thread one([&] { a = PrintMixedDocument(0, &start); });
        std::thread other([&] { b = PrintMixedDocument(1, &start); });
        one.join();
        other.join();
        // Any state shared between the two prints would show as a drawing unlike the one printed
        // alone.
        EXPECT_TRUE(a == first) << "round " << round;
        EXPECT_TRUE(b == second) << "round " << round;
    }
}

// A picture on every page is kept once; one that differs from the picture before it (or that the
// caller changes after adding it) is a copy of its own, showing what it showed when added.
TEST_F(Printer, APictureRepeatedPageAfterPageIsKeptOnceAndEachKeepsWhatItShowed)
{
    ReportImage image{2, 1, {0xFF000000u, 0xFFFFFFFFu}};
    CPrinter doc;
    // The pixels are copied in, and the same pixels on the next page reuse that earlier copy.
    doc.AddPicture(&image, 20, 10, 0);
    doc.NewPage(0);
    doc.AddPicture(&image, 20, 10, 0);
    // Snapshot taken before the change, to compare with the first copy.
    const ReportImage first = image;
    image.pixels[1] = 0xFFFF0000u;
    doc.NewPage(0);
    doc.AddPicture(&image, 20, 10, 0);
    // A null image still adds a picture object, whose Image is null.
    doc.AddPicture(nullptr, 20, 10, 0);
    std::vector<const ReportImage*> kept;
    for (const CPrintObject* o = doc.First(); o; o = o->Next())
        if (auto* p = dynamic_cast<const CPicture*>(o))
            kept.push_back(p->Image());
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], kept[1]);
    EXPECT_NE(kept[1], kept[2]);
    // The kept copy is never the caller's image itself.
    EXPECT_NE(kept[0], &image);
    EXPECT_EQ(kept[0]->pixels, first.pixels);
    EXPECT_EQ(kept[2]->pixels, image.pixels);
    EXPECT_EQ(kept[3], nullptr);
}
