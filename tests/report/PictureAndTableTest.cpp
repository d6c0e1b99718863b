/*
 * Tests how pictures and tables lay themselves out against a page limit and then draw onto a
 * recording canvas. Each test builds objects with the helpers below and hands the first one to a
 * Chain, which owns it. It then calls Layout(context, measurer, width, y, limit) before Draw.
 * Layout returns the y where the next object starts. It may turn an object into a page break,
 * linking a continuation, a CNewPage or the remaining rows after it, so the tests walk Next() to
 * check the chain. FakeCanvas records the results of Draw on the physical sheet.
 */
#include "ReportFakes.h"

#include "report/CNewPage.h"
#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CTTable.h"
#include "report/ReportLayoutContext.h"

#include <gtest/gtest.h>

#include <memory>

using namespace torvo;
using reporttest::Chain;
using reporttest::FakeCanvas;

namespace
{

ReportImage TinyImage()
{
    // Two pixels wide and one high, so the pixel list holds width × height = 2 entries.
    return ReportImage{2, 1, {0xFFFF0000u, 0xFF00FF00u}};
}

class Objects : public reporttest::LayoutTest
{
  protected:
    // Held through a shared pointer to a const image, so every picture and cell in one test can
    // use the same image.
    SharedReportImage image = std::make_shared<const ReportImage>(TinyImage());
};

CPicture* NewPicture(const SharedReportImage& image, float width, float height, int alignment = 0)
{
    // The caller takes ownership and normally passes it to a Chain or to another object's SetNext.
    auto* p = new CPicture;
    p->SetPicture(image, width, height, alignment);
    return p;
}

// A 4-column table with rows of the given heights; cell (r, 0) says "r<r>".
CTTable* NewTable(std::vector<float> rowHeights, int alignment = 0)
{
    const float widths[] = {10, 10, 10, 10};
    auto* t = new CTTable;
    // Every column is 10 wide, so the table is 40 wide whatever its alignment.
    t->CreateTable(int(rowHeights.size()), 4, widths, rowHeights.data(), alignment);
    for (int r = 0; r < int(rowHeights.size()); ++r) {
        t->SelectCell(r, 0);
        // The label is one digit, so it reads correctly only for fewer than ten rows.
        t->AddCellText(u"r" + std::u16string(1, char16_t(u'0' + r)));
    }
    return t;
}

} // namespace

TEST_F(Objects, APictureStaysWhenItEndsOnTheLimitAndMovesWhenItDoesNot)
{
    context.page.titleHeightPortrait = 5.0f;
    auto* fits = NewPicture(image, 30, 10);
    Chain a(fits);
    // Starting at y 10 with the limit at 20, a height of 10 ends exactly on 20, which still counts
    // as fitting: the picture stays and the next object starts at 20.
    EXPECT_FLOAT_EQ(fits->Layout(context, g, 100, 10, 20), 20.0f);
    EXPECT_EQ(fits->Next(), nullptr);
    EXPECT_FLOAT_EQ(fits->GetHeight(), 10.0f);

    auto* moves = NewPicture(image, 30, 10.01f);
    auto* after = new CParagraph;
    moves->SetNext(std::unique_ptr<CPrintObject>(after));
    Chain b(moves);
    // 10.01 overshoots the limit by 0.01, so the picture moves: on the next page it starts below
    // the 5 high title, and the next object starts at 5 + 10.01 = 15.01.
    EXPECT_FLOAT_EQ(moves->Layout(context, g, 100, 10, 20), 15.01f);
    // The original stays in the chain as an imageless page break; the continuation carries the
    // image, is marked laid out and is linked in front of the following paragraph.
    EXPECT_EQ(moves->IsPageBreak(), 1);
    EXPECT_EQ(moves->Image(), nullptr);
    auto* continuation = dynamic_cast<CPicture*>(moves->Next());
    ASSERT_NE(continuation, nullptr);
    EXPECT_NE(continuation->Image(), nullptr);
    EXPECT_EQ(continuation->IsLaidOut(), 1);
    EXPECT_EQ(continuation->Next(), after);

    // A limit of zero or below means no page end: the 500 high picture starts at 250, the next
    // object starts at 750 and nothing is appended.
    for (float limit : {0.0f, -1.0f}) {
        auto* free = NewPicture(image, 30, 500);
        Chain c(free);
        EXPECT_FLOAT_EQ(free->Layout(context, g, 100, 250, limit), 750.0f);
        EXPECT_EQ(free->Next(), nullptr);
    }
}

TEST_F(Objects, APictureTallerThanThePageTakesTheNextPageAndPushesTheRestFurther)
{
    context.page.titleHeightPortrait = 5.0f;
    auto* tall = NewPicture(image, 30, 30);
    auto* after = new CParagraph;
    tall->SetNext(std::unique_ptr<CPrintObject>(after));
    Chain a(tall);
    // A 30 high picture fits on no page, whose body runs from the title's 5 to the limit's 20, so
    // it is cut to 20 - 5 = 15 on the next page and followed by a new page on which the paragraph
    // starts at 5.
    EXPECT_FLOAT_EQ(tall->Layout(context, g, 100, 10, 20), 5.0f);
    auto* continuation = tall->Next();
    EXPECT_FLOAT_EQ(continuation->GetHeight(), 15.0f);
    ASSERT_NE(dynamic_cast<CNewPage*>(continuation->Next()), nullptr);
    EXPECT_EQ(continuation->Next()->IsLaidOut(), 1);
    EXPECT_EQ(continuation->Next()->Next(), after);

    // With nothing after it, no further page is added and layout returns the end of the cut
    // picture, 5 + 15 = 20.
    auto* last = NewPicture(image, 30, 30);
    Chain b(last);
    EXPECT_FLOAT_EQ(last->Layout(context, g, 100, 10, 20), 20.0f);
    EXPECT_EQ(last->Next()->Next(), nullptr);
}

TEST_F(Objects, APictureIsPlacedByItsAlignmentAndTurnedOnLandscapePages)
{
    FakeCanvas canvas;
    // With x 5 and width 100, a 30 wide picture lands at 5 (left), 5 + 100 - 30 = 75 (right) or 5
    // + (100 - 30) / 2 = 40 (centre); Draw returns its end, 40 + 20 = 60.
    for (auto [alignment, x] : {std::pair{0, 5.0f}, {1, 75.0f}, {2, 40.0f}}) {
        CPicture p;
        p.SetPicture(image, 30, 20, alignment);
        p.Layout(context, g, 100, 0, 0);
        canvas.images.clear();
        EXPECT_FLOAT_EQ(p.Draw(context, canvas, 5, 40, 100, -1), 60.0f);
        ASSERT_EQ(canvas.images.size(), 1u);
        EXPECT_FLOAT_EQ(canvas.images[0].x, x);
        EXPECT_FALSE(canvas.images[0].turned);
    }

    // Turned on the physical sheet: (short - top - y - height, left + x), width and height swapped.
    context.page.rotatePictures = 1;
    canvas.t.dx = 99; // the page's transform, which the picture restores
    canvas.images.clear();
    CPicture p;
    p.SetPicture(image, 30, 20, 0);
    p.Layout(context, g, 100, 0, 0);
    p.Draw(context, canvas, 5, 40, 100, -1);
    ASSERT_EQ(canvas.images.size(), 1u);
    const auto& d = canvas.images[0];
    EXPECT_TRUE(d.turned);
    EXPECT_TRUE(d.identity);
    // With a 210 short side and margins of 10, the picture drawn at y 40 and 20 high lands 140
    // across and 15 down on the sheet.
    EXPECT_FLOAT_EQ(d.x, 210 - 10 - 40 - 20);
    EXPECT_FLOAT_EQ(d.y, 10 + 5);
    EXPECT_FLOAT_EQ(d.width, 20);
    EXPECT_FLOAT_EQ(d.height, 30);
    // The page's transform must come back unchanged, since the picture draws with the identity
    // transform only for itself.
    EXPECT_FLOAT_EQ(canvas.t.dx, 99);
}

TEST_F(Objects, ATableContinuesOnTheNextPageFromTheFirstRowThatDoesNotFit)
{
    context.page.titleHeightPortrait = 7.0f;
    CTTable* t = NewTable({20, 20, 20, 20}, 2);
    auto* after = new CParagraph;
    t->SetNext(std::unique_ptr<CPrintObject>(after));
    Chain chain(t);
    // From y 30 three 20 high rows end at 90, within the limit of 100, and a fourth would reach
    // 110; so the fourth row opens a part on the next page, which starts under the 7 high title
    // and ends at 7 + 20 = 27.
    EXPECT_FLOAT_EQ(t->Layout(context, g, 100, 30, 100), 27.0f);
    EXPECT_EQ(t->RowsOnPage(), 3);
    EXPECT_FLOAT_EQ(t->GetHeight(), 60.0f);
    ASSERT_NE(dynamic_cast<CNewPage*>(t->Next()), nullptr);
    auto* rest = dynamic_cast<CTTable*>(t->Next()->Next());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->RowCount(), 1);
    EXPECT_EQ(rest->RowsOnPage(), 1);
    EXPECT_EQ(rest->GetTableAlignment(), 2);
    EXPECT_EQ(rest->Next(), after);

    FakeCanvas canvas;
    // Only column 0 holds text, so three rows give three texts, and the part ends at 30 + 3 × 20 =
    // 90.
    EXPECT_FLOAT_EQ(t->Draw(context, canvas, 0, 30, 100, -1), 90.0f);
    ASSERT_EQ(canvas.texts.size(), 3u);
    EXPECT_FLOAT_EQ(canvas.texts[0].x,
                    30.0f + CCells::kPadding); // centred: (100 - 40) / 2, then inside the cell
    canvas.texts.clear();
    // The remaining row draws at the y it is given, 7, and ends at 27.
    EXPECT_FLOAT_EQ(rest->Draw(context, canvas, 0, 7, 100, -1), 27.0f);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].text, u"r3");
    EXPECT_FLOAT_EQ(canvas.texts[0].y, 7.0f);
}

TEST_F(Objects, EachPartOfATableOverThreePagesDrawsItsOwnRowsInEveryColumn)
{
    context.page.titleHeightPortrait = 7.0f;
    const float widths[] = {10, 12, 14};
    const float heights[] = {20, 20, 20, 20, 20};
    auto* t = new CTTable;
    t->CreateTable(5, 3, widths, heights, 0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) {
            t->SelectCell(r, c);
            t->AddCellText(std::u16string{char16_t(u'0' + r), char16_t(u'a' + c)});
        }
    Chain chain(t);
    // With the title at 7 and the limit at 50, row 0 fills 30 to 50; each later page fits rows
    // ending at 27 and 47, and a third row would end at 67.
    t->Layout(context, g, 100, 30, 50); // rows 0 | 1, 2 | 3, 4

    std::vector<std::string> pages, frames;
    // Page-break objects are skipped so that only the three table parts draw, each at y 0, giving
    // row positions relative to its own page.
    for (CPrintObject* o = t; o; o = o->Next()) {
        if (o->IsPageBreak())
            continue;
        FakeCanvas canvas;
        o->Draw(context, canvas, 0, 0, 100, -1);
        std::string drawn;
        for (const auto& text : canvas.texts)
            drawn += std::string(text.text.begin(), text.text.end()) + "@" + std::to_string(int(text.x)) +
                     "," + std::to_string(int(text.y)) + " ";
        // Texts sit at the column starts 0, 10 and 22 plus the cell padding, truncated to whole
        // numbers; frames cover each cell's full width and height.
        pages.push_back(drawn);
        std::string framed;
        for (const auto& [x, y, w, h] : canvas.frames)
            framed += std::to_string(int(x)) + "," + std::to_string(int(y)) + ":" + std::to_string(int(w)) +
                      "x" + std::to_string(int(h)) + " ";
        frames.push_back(framed);
    }
    // Each cell at its column's x (inside its padding) and its row's place on its own page.
    EXPECT_EQ(pages, (std::vector<std::string>{"0a@1,0 0b@11,0 0c@23,0 ",
                                               "1a@1,0 1b@11,0 1c@23,0 2a@1,20 2b@11,20 2c@23,20 ",
                                               "3a@1,0 3b@11,0 3c@23,0 4a@1,20 4b@11,20 4c@23,20 "}));
    // Every cell drawn is framed, as in the word-processor document.
    EXPECT_EQ(frames, (std::vector<std::string>{
                          "0,0:10x20 10,0:12x20 22,0:14x20 ",
                          "0,0:10x20 10,0:12x20 22,0:14x20 0,20:10x20 10,20:12x20 22,20:14x20 ",
                          "0,0:10x20 10,0:12x20 22,0:14x20 0,20:10x20 10,20:12x20 22,20:14x20 "}));
}

TEST_F(Objects, ATableWhoseFirstRowDoesNotFitMovesWhole)
{
    CTTable* t = NewTable({20, 20});
    Chain chain(t);
    // The first row would end at 110, past the limit of 100, so the whole table starts the next
    // page at 0 and ends at 40.
    EXPECT_FLOAT_EQ(t->Layout(context, g, 100, 90, 100), 40.0f);
    EXPECT_EQ(t->IsPageBreak(), 1);
    FakeCanvas canvas;
    // The original now only marks the page break and draws no text.
    t->Draw(context, canvas, 0, 90, 100, -1);
    EXPECT_TRUE(canvas.texts.empty());
    auto* moved = dynamic_cast<CTTable*>(t->Next());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->RowsOnPage(), 2);
    EXPECT_EQ(moved->Next(), nullptr);
}

TEST_F(Objects, ARowTallerThanThePageIsCutToThePage)
{
    CTTable* t = NewTable({50, 10, 10});
    Chain chain(t);
    // The 50 high row is longer than the whole 30 page, so it is cut to 30 and fills a page alone;
    // rows 1 and 2 follow on the next page and end at 20.
    EXPECT_FLOAT_EQ(t->Layout(context, g, 100, 0, 30), 20.0f);
    std::vector<std::pair<int, float>> parts; // rows on the page, first row's height
    for (CPrintObject* o = t; o; o = o->Next())
        if (auto* part = dynamic_cast<CTTable*>(o); part && !part->IsPageBreak())
            parts.push_back({part->RowsOnPage(), part->RowHeight(0)});
    EXPECT_EQ(parts, (std::vector<std::pair<int, float>>{{1, 30.0f}, {2, 10.0f}}));
}

TEST_F(Objects, CellsCutTheirContentAtTheirHeightAndClipTheirDrawing)
{
    const float widths[] = {20, 30};
    const float heights[] = {10};
    CTTable t;
    t.CreateTable(1, 2, widths, heights, 0);
    t.SelectCell(0, 1);
    t.SetAlignment(1);
    t.AddCellText(u"one");
    t.NewCellParagraph();
    t.AddCellText(u"two");
    t.NewCellParagraph();
    t.AddCellText(u"three");
    t.SelectCell(1, 0); // outside: the selection stays
    t.SelectCell(0, 2);
    t.SelectCell(-1, 0);
    // Because the selection stayed on (0,1), this text joins that cell's last paragraph, "three".
    t.AddCellText(u" more");
    t.Layout(context, g, 100, 0, 0);

    // At 12 points a line is 6 high: "one" starts at 0 and "two" at 6, both inside the 10 high
    // cell, while the third paragraph would start at 12.
    const CPrintObject* first = t.GetCell(0, 1)->First();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Next(), nullptr);
    EXPECT_EQ(first->Next()->Next(), nullptr); // "three more" started below the cell: dropped
    EXPECT_EQ(t.GetCell(0, 0)->First(), nullptr);
    // A cell outside the table comes back as null.
    EXPECT_EQ(t.GetCell(1, 0), nullptr);

    FakeCanvas canvas;
    // "one" is 3 characters of 2 mm, hence the 6 taken off the cell's right edge at 5 + 20 + 30.
    t.Draw(context, canvas, 5, 0, 100, -1);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_FLOAT_EQ(canvas.texts[0].x, 5 + 20 + 30 - CCells::kPadding - 6); // right-aligned in its cell
    EXPECT_FALSE(canvas.clipped);                                           // removed after the cell
}

// Texts keep clear of the cell's borders on both sides, wrapped within the room left between them.
TEST_F(Objects, CellTextsKeepClearOfTheBorders)
{
    const float widths[] = {20, 20};
    const float heights[] = {10};
    CTTable t;
    t.CreateTable(1, 2, widths, heights, 0);
    t.SelectCell(0, 0);
    t.AddCellText(u"left");
    t.SelectCell(0, 1);
    t.SetAlignment(1);
    t.AddCellText(u"right");
    t.Layout(context, g, 100, 0, 0);
    FakeCanvas canvas;
    t.Draw(context, canvas, 5, 0, 100, -1);
    ASSERT_EQ(canvas.texts.size(), 2u);
    // Left-aligned text starts one padding inside the cell's left border.
    EXPECT_FLOAT_EQ(canvas.texts[0].x, 5 + CCells::kPadding);
    EXPECT_FLOAT_EQ(canvas.texts[1].x + 10, 5 + 40 - CCells::kPadding); // "right" is 10 wide here
}

TEST_F(Objects, CellPicturesOnLandscapePagesAreClippedToTheCellOnTheSheet)
{
    const float widths[] = {40};
    const float heights[] = {25};
    CTTable t;
    t.CreateTable(1, 1, widths, heights, 0);
    t.AddCellPicture(image, 20, 10, 0);
    t.Layout(context, g, 100, 0, 0);
    // Landscape is set only after layout, so only drawing sees it.
    context.page.landscape = 1;
    FakeCanvas canvas;
    t.Draw(context, canvas, 5, 30, 100, -1);
    ASSERT_EQ(canvas.images.size(), 1u);
    const auto& d = canvas.images[0];
    EXPECT_TRUE(d.turned);
    ASSERT_TRUE(d.clipped);
    // The clip rectangle is turned like the picture: 210 - 10 - 30 - 25 = 145 across for row y 30
    // and row height 25, 5 + 10 = 15 down, with row height and column width as its width and
    // height.
    EXPECT_FLOAT_EQ(d.clipX, 210 - 10 - 30 - 25);
    EXPECT_FLOAT_EQ(d.clipY, 5 + 10);
    EXPECT_FLOAT_EQ(d.clipWidth, 25);
    EXPECT_FLOAT_EQ(d.clipHeight, 40);
    // After drawing, both picture turning and the cell clip width read 0 again.
    EXPECT_EQ(context.page.rotatePictures, 0);
    EXPECT_EQ(context.page.cellClipWidth, 0.0f);
}
