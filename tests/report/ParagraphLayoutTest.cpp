/*
 * Tests CParagraph from text to drawing: AddText and the format setters build runs, and Layout
 * turns them into lines of LineWords for a width, aligns or justifies them, and, given a page
 * limit, splits the paragraph by chaining a CNewPage and a continuation paragraph after it. The
 * fakes make a character size/6 mm wide, a line size/2 mm high and the ascent 0.4 of the size.
 * Layout takes the width, the current position and the limit (0 for none) and returns the position
 * on the last page where the paragraph ends; Draw returns where drawing stopped.
 */
#include "ReportFakes.h"

#include "report/CNewPage.h"
#include "report/CParagraph.h"
#include "report/ReportLayoutContext.h"

#include <gtest/gtest.h>

#include <memory>

using namespace torvo;
using reporttest::Chain;
using reporttest::FakeCanvas;

namespace
{

// The texts of one line's words, in order.
std::vector<std::u16string> Words(const TextLine& line)
{
    std::vector<std::u16string> out;
    for (const LineWord& w : line.words)
        out.emplace_back(w.Text());
    return out;
}

// One list of word texts per laid-out line.
std::vector<std::vector<std::u16string>> AllWords(const CParagraph& p)
{
    std::vector<std::vector<std::u16string>> out;
    for (const TextLine& l : p.Lines())
        out.push_back(Words(l));
    return out;
}

// Provides the shared context and metrics g used by every test here.
class ParagraphLayout : public reporttest::LayoutTest
{
};

} // namespace

// Setting the size or style to its current value starts no run, so "c" joins "ab"; a changed size
// or style starts a new run.
TEST_F(ParagraphLayout, TextJoinsTheLastRunUntilTheFormatChanges)
{
    CParagraph p;
    p.AddText(u"ab");
    p.SetFontSize(12.0f); // same size: no new run
    p.AddText(u"c");
    p.SetFontSize(20.0f);
    p.AddText(u"d");
    p.SetFontStyle(1);
    p.SetFontStyle(1);
    p.AddText(u"e");
    ASSERT_EQ(p.Runs().size(), 3u);
    EXPECT_EQ(p.Runs()[0].text, u"abc");
    EXPECT_EQ(p.Runs()[1].text, u"d");
    EXPECT_EQ(p.Runs()[1].size, 20.0f);
    EXPECT_EQ(p.Runs()[2].style, 1);

    // Runs meeting inside a word stay adjoined on one line.
    p.Layout(context, g, 100.0f, 0.0f, 0.0f);
    ASSERT_EQ(p.Lines().size(), 1u);
    EXPECT_EQ(Words(p.Lines()[0]), (std::vector<std::u16string>{u"abc", u"d", u"e"}));
    for (const LineWord& w : p.Lines()[0].words)
        EXPECT_EQ(w.spaceAfter, 0.0f);
}

TEST_F(ParagraphLayout, AWordLongerThanAWordHoldsIsLaidOutAsAdjoiningPieces)
{
    // One character written as a surrogate pair of two UTF-16 units.
    const std::u16string pair = u"\U0001F600";
    struct Case {
        std::u16string word;
        std::vector<size_t> pieces;
    } cases[] = {
        {std::u16string(70000, u'a'), {65535, 4465}},
        {std::u16string(65534, u'a') + pair + u"a", {65534, 3}}, // the cut keeps the pair whole
    };
    for (const Case& c : cases) {
        ReportLayoutContext fresh;
        CParagraph p;
        p.AddText(c.word + u" b");
        // A fresh context for each case and a width of 1e7 mm, so only the piece limit cuts the
        // word.
        p.Layout(fresh, g, 1e7f, 0.0f, 0.0f);
        ASSERT_EQ(p.Lines().size(), 1u);
        const std::span<LineWord> words = p.Lines()[0].words;
        ASSERT_EQ(words.size(), c.pieces.size() + 1);
        std::u16string joined;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(words[i].Text().size(), c.pieces[i]);
            EXPECT_EQ(words[i].spaceAfter == 0.0f, i + 1 < c.pieces.size()); // a space follows the last
            joined += words[i].Text();
        }
        EXPECT_EQ(joined, c.word);
        EXPECT_EQ(words.back().Text(), u"b");
    }
}

TEST_F(ParagraphLayout, BreaksLinesAtSpacesAndInsideOverlongWords)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, float>> runs; // text, points (2 mm a character at 12 pt)
        float width;
        std::vector<std::vector<std::u16string>> lines;
        float firstLineWidth;
    };
    // At 2 mm a character: alpha (10) plus a space and beta would need 20 of 12; the collapsed "a
    // b" is 6; ab, a space and cd at 24 pt are 4 + 2 + 8 = 14; three characters (6 mm) fit in 7;
    // at a width of 1.5 no 12 pt character fits, so that run goes and the 1 mm x and y stand one
    // per line.
    const Case cases[] = {
        {"second word wraps", {{u"alpha beta", 12}}, 12.0f, {{u"alpha"}, {u"beta"}}, 10.0f},
        {"spaces collapse, leading dropped", {{u"   a    b  ", 12}}, 100.0f, {{u"a", u"b"}}, 6.0f},
        {"run ending in a space keeps one", {{u"ab ", 12}, {u"cd", 24}}, 100.0f, {{u"ab", u"cd"}}, 14.0f},
        {"overlong word is cut where it fits",
         {{u"abcdefgh", 12}},
         7.0f,
         {{u"abc"}, {u"def"}, {u"gh"}},
         6.0f},
        {"no character fits: rest of the run dropped",
         {{u"abc def", 12}, {u"xy", 6}},
         1.5f,
         {{u"x"}, {u"y"}},
         1.0f},
        {"space-only text gives no line", {{u"    ", 12}}, 50.0f, {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParagraph p;
        for (const auto& [text, size] : c.runs) {
            p.SetFontSize(size);
            p.AddText(text);
        }
        p.Layout(context, g, c.width, 0.0f, 0.0f);
        EXPECT_EQ(AllWords(p), c.lines);
        // The first line's width is only checked when there is a line.
        if (!c.lines.empty()) {
            EXPECT_FLOAT_EQ(p.Lines()[0].width, c.firstLineWidth);
        }
    }
}

TEST_F(ParagraphLayout, JustifiesEveryLineButTheLast)
{
    CParagraph p;
    p.SetAlignment(CParagraph::kJustified);
    p.AddText(u"aa bb cc dd ee");
    // Words of 4 mm and spaces of 2 mm give "aa bb" at 10 of 11, since adding cc would need 16;
    // the spare 1 mm goes to the single space, making it 3.
    p.Layout(context, g, 11.0f, 0.0f, 0.0f);
    ASSERT_EQ(p.Lines().size(), 3u);
    EXPECT_FLOAT_EQ(p.Lines()[0].width, 11.0f);
    EXPECT_FLOAT_EQ(p.Lines()[0].words[0].spaceAfter, 3.0f);
    EXPECT_FLOAT_EQ(p.Lines()[1].width, 11.0f);
    EXPECT_FLOAT_EQ(p.Lines()[2].width, 4.0f);

    FakeCanvas canvas;
    p.Draw(context, canvas, 0.0f, 0.0f, 11.0f, 0.0f);
    // Five words are drawn: bb is placed at 4 + 3 = 7 and ends at 11, while ee, alone on the last
    // line, keeps its natural width.
    ASSERT_EQ(canvas.texts.size(), 5u);
    EXPECT_FLOAT_EQ(canvas.texts[1].x, 7.0f); // "bb" ends at the right edge
    EXPECT_FLOAT_EQ(canvas.texts[4].x, 0.0f); // the last line starts at the left
}

TEST_F(ParagraphLayout, JustifyingSharesTheRoomInProportionToTheSpaces)
{
    LineWord words[] = {{u"a", 0, 2.0f, 1.0f, 0}, {u"b", 0, 2.0f, 3.0f, 0}, {u"c", 0, 2.0f, 0.0f, 0}};
    TextLine line;
    line.words = words;
    line.width = 10.0f;
    // The 4 mm of spare room is shared in proportion to the spaces: 1 and 3 mm grow to 2 and 6.
    CParagraph::JustifyLine(line, 14.0f);
    EXPECT_FLOAT_EQ(line.words[0].spaceAfter, 2.0f);
    EXPECT_FLOAT_EQ(line.words[1].spaceAfter, 6.0f);
    EXPECT_FLOAT_EQ(line.width, 14.0f);

    LineWord alone[] = {{u"abc", 0, 6.0f, 0.0f, 0}};
    TextLine single;
    single.words = alone;
    single.width = 6.0f;
    // A line with no spaces has nothing to stretch and keeps its width.
    CParagraph::JustifyLine(single, 14.0f);
    EXPECT_FLOAT_EQ(single.width, 6.0f);
}

TEST_F(ParagraphLayout, AlignsAndPlacesWordsOfMixedSizesOnOneBaseline)
{
    CParagraph p;
    p.SetFontSize(10.0f);
    p.AddText(u"a ");
    p.SetFontSize(22.0f);
    p.AddText(u"b");
    p.SetAlignment(CParagraph::kRight);
    EXPECT_FLOAT_EQ(p.Layout(context, g, 40.0f, 5.0f, 0.0f), 16.0f);
    const TextLine& line = p.Lines()[0];
    EXPECT_FLOAT_EQ(line.height, 11.0f);
    // Ascents are 4 and 8.8 mm: the small word drops to the large one's baseline.
    EXPECT_FLOAT_EQ(line.words[0].offset + 4.0f, line.words[1].offset + 8.8f);
    EXPECT_FLOAT_EQ(line.words[1].offset, 0.0f);

    FakeCanvas canvas;
    p.Draw(context, canvas, 10.0f, 5.0f, 40.0f, 0.0f);
    ASSERT_EQ(canvas.texts.size(), 2u);
    // "a" and its space at 10 pt plus "b" at 22 pt; right-aligned in 40 mm from x 10, the line
    // starts at 50 minus its width, and the small word's baseline sits 8.8 - 4 = 4.8 mm lower.
    const float lineWidth = 10.0f / 6 + 10.0f / 6 + 22.0f / 6;
    EXPECT_FLOAT_EQ(canvas.texts[0].x, 50.0f - lineWidth);
    EXPECT_FLOAT_EQ(canvas.texts[0].y, 5.0f + 4.8f);
}

TEST_F(ParagraphLayout, LinesEndingExactlyOnTheLimitStay)
{
    CParagraph* p = new CParagraph;
    Chain chain(p);
    p->AddText(u"aa bb cc"); // three lines of 6 mm in a width of 5
    // Three 6 mm lines from 2 end at exactly 20, the limit itself, so nothing is split off.
    EXPECT_FLOAT_EQ(p->Layout(context, g, 5.0f, 2.0f, 20.0f), 20.0f);
    EXPECT_EQ(p->Next(), nullptr);
    EXPECT_FLOAT_EQ(p->GetHeight(), 18.0f);
    EXPECT_EQ(p->IsLaidOut(), 1);
    EXPECT_EQ(p->IsPageBreak(), 0);
}

TEST_F(ParagraphLayout, SplitsAcrossPagesBelowThePageTitle)
{
    context.page.titleHeightPortrait = 5.0f;
    auto* p = new CParagraph;
    auto* after = new CParagraph;
    p->SetNext(std::unique_ptr<CPrintObject>(after));
    Chain chain(p);
    p->AddText(u"aa bb cc");
    // The lines run 2-8 and 8-14, but a third would end at 20 > 19.99; it moves to the next page
    // below the 5 mm title and ends at 11.
    EXPECT_FLOAT_EQ(p->Layout(context, g, 5.0f, 2.0f, 19.99f), 5.0f + 6.0f);
    EXPECT_EQ(p->Lines().size(), 2u);
    EXPECT_FLOAT_EQ(p->GetHeight(), 12.0f);
    EXPECT_EQ(p->IsPageBreak(), 0);

    auto* pageBreak = dynamic_cast<CNewPage*>(p->Next());
    ASSERT_NE(pageBreak, nullptr);
    EXPECT_EQ(pageBreak->IsLaidOut(), 1);
    EXPECT_EQ(pageBreak->GetOrientation(), 0);
    // The chain becomes p, a page break, the rest holding cc, then the original next paragraph,
    // which is not yet laid out.
    auto* rest = dynamic_cast<CParagraph*>(pageBreak->Next());
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->IsLaidOut(), 1);
    EXPECT_EQ(AllWords(*rest), (std::vector<std::vector<std::u16string>>{{u"cc"}}));
    EXPECT_EQ(rest->Next(), after);
    EXPECT_EQ(after->IsLaidOut(), 0);
}

TEST_F(ParagraphLayout, AParagraphWithNoRoomMovesWholeAndMarksThePageBreak)
{
    auto* p = new CParagraph;
    Chain chain(p);
    p->AddText(u"aa bb cc dd ee ff gg");
    // Nothing fits at 15 of 20; on the following pages three lines fit each.
    EXPECT_FLOAT_EQ(p->Layout(context, g, 5.0f, 15.0f, 20.0f), 6.0f);
    EXPECT_EQ(p->IsPageBreak(), 1);
    EXPECT_TRUE(p->Lines().empty());
    FakeCanvas canvas;
    p->Draw(context, canvas, 0, 0, 5, 0);
    EXPECT_TRUE(canvas.texts.empty());

    std::vector<size_t> linesPerPage;
    for (CPrintObject* o = p->Next(); o; o = o->Next())
        if (auto* part = dynamic_cast<CParagraph*>(o))
            linesPerPage.push_back(part->Lines().size());
    EXPECT_EQ(linesPerPage, (std::vector<size_t>{3, 3, 1}));
}

TEST_F(ParagraphLayout, ALineTallerThanThePageGoesAloneOnEachPage)
{
    auto* p = new CParagraph;
    Chain chain(p);
    p->SetFontSize(60.0f); // lines of 30 mm on pages of 20 mm
    p->AddText(u"a b c");
    // Each of the three continuation paragraphs holds one 30 mm line; the last ends at 30 on its
    // page.
    EXPECT_FLOAT_EQ(p->Layout(context, g, 10.0f, 0.0f, 20.0f), 30.0f);
    int parts = 0;
    for (CPrintObject* o = p->Next(); o; o = o->Next())
        if (auto* part = dynamic_cast<CParagraph*>(o)) {
            EXPECT_EQ(part->Lines().size(), 1u);
            ++parts;
        }
    EXPECT_EQ(parts, 3);
}

TEST_F(ParagraphLayout, AnEmptyParagraphTakesOneLineAndMovesWhenItHasNoRoom)
{
    context.page.titleHeightPortrait = 4.0f;
    auto* p = new CParagraph;
    auto* after = new CParagraph;
    p->SetNext(std::unique_ptr<CPrintObject>(after));
    Chain chain(p);
    p->SetFontSize(20.0f); // 10 mm line
    // With no text the paragraph still takes one 10 mm line.
    EXPECT_FLOAT_EQ(p->Layout(context, g, 50.0f, 0.0f, 20.0f), 10.0f);
    EXPECT_EQ(p->Next(), after);

    // From 15 the line would reach 25 > 20; a moved copy goes on the next page below the 4 mm
    // title, ending at 14, and is chained ahead of after.
    EXPECT_FLOAT_EQ(p->Layout(context, g, 50.0f, 15.0f, 20.0f), 14.0f);
    EXPECT_EQ(p->IsPageBreak(), 1);
    auto* moved = dynamic_cast<CParagraph*>(p->Next());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->IsLaidOut(), 1);
    EXPECT_FLOAT_EQ(moved->GetHeight(), 10.0f);
    EXPECT_EQ(moved->Next(), after);

    // Without a limit nothing moves.
    CParagraph free;
    free.AddText(u"aa bb cc");
    // A limit of 0 never splits: 1000 + 3 * 6 = 1018.
    EXPECT_FLOAT_EQ(free.Layout(context, g, 5.0f, 1000.0f, 0.0f), 1018.0f);
    EXPECT_EQ(free.Next(), nullptr);
}

TEST_F(ParagraphLayout, DrawingStopsAtTheLimit)
{
    CParagraph p;
    p.AddText(u"aa bb cc");
    p.Layout(context, g, 5.0f, 0.0f, 0.0f);
    FakeCanvas canvas;
    // With 12 mm allowed from y 100, two 6 mm lines fit and the third is not drawn; a last
    // argument of 0, as in the earlier Draw calls, draws every line.
    EXPECT_FLOAT_EQ(p.Draw(context, canvas, 0.0f, 100.0f, 5.0f, 12.0f), 112.0f);
    EXPECT_EQ(canvas.texts.size(), 2u);
}
