/*
 * Lays out and draws a paragraph of text runs, each in one font. AddText starts a new run only
 * after a format change; Layout breaks the runs into words at spaces, fills lines up to the width,
 * stretches justified lines and copies the result into the layout context's store. When a page
 * limit is given and lines do not fit, the paragraph is split: the lines that fit stay, a laid-out
 * page break follows, and continuation paragraphs take the rest page by page. Draw places each
 * line's words by their stored widths and offsets.
 */
#include "report/CParagraph.h"

#include "report/CNewPage.h"

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <optional>

namespace torvo
{
namespace
{

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Length of the text one character shorter, keeping surrogate pairs whole.
size_t ShorterByOne(std::u16string_view text, size_t length)
{
    if (length == 0)
        return 0;
    --length;
    // Example: "a" followed by a surrogate pair is 3 units; length 3 becomes 2, which is the low
    // surrogate, so 1 is returned.
    if (length > 0 && IsLowSurrogate(text[length]))
        --length;
    return length;
}

// Ends a line: the space after its last word no longer counts, and its words share a baseline.
void FinishLine(TextLine& line)
{
    if (!line.words.empty()) {
        // Example: words 30 and 40 wide with spaces of 5 give 80; the last space goes, leaving 75.
        line.width -= line.words.back().spaceAfter;
        line.words.back().spaceAfter = 0.0f;
    }
    CParagraph::AlignBaselines(line);
}

} // namespace

void CParagraph::SetFormat(int family, float size, int style, int alignment)
{
    m_family = family;
    m_size = size;
    m_style = style;
    m_alignment = alignment;
}

void CParagraph::SetFontFamily(int family)
{
    // Only a real change sets the flag, so setting the same value again does not split the run.
    if (family != m_family) {
        m_family = family;
        m_formatChanged = 1;
    }
}

void CParagraph::SetFontStyle(int style)
{
    if (style != m_style) {
        m_style = style;
        m_formatChanged = 1;
    }
}

void CParagraph::SetFontSize(float points)
{
    if (points != m_size) {
        m_size = points;
        m_formatChanged = 1;
    }
}

void CParagraph::SetAlignment(int alignment)
{
    m_alignment = alignment;
}

void CParagraph::AddText(std::u16string_view text)
{
    // Text joins the last run unless the format changed since it was added; the flag is cleared
    // either way.
    if (!m_formatChanged && !m_runs.empty())
        m_runs.back().text.append(text);
    else
        m_runs.push_back({std::u16string(text), m_family, m_size, m_style});
    m_formatChanged = 0;
}

void CParagraph::AlignBaselines(TextLine& line)
{
    // On entry each offset is the word's ascent: the largest ascent is the line's baseline, and
    // each word is moved down by the difference. Ascents 10 and 14 give offsets 4 and 0.
    float top = 0.0f;
    for (const LineWord& w : line.words)
        top = std::max(top, w.offset);
    for (LineWord& w : line.words)
        w.offset = top - w.offset;
}

void CParagraph::JustifyLine(TextLine& line, float width)
{
    float total = 0.0f;
    float gaps = 0.0f;
    for (const LineWord& w : line.words) {
        total += w.width + w.spaceAfter;
        gaps += w.spaceAfter;
    }
    // A line without gaps, such as a single word, is left as it is.
    if (gaps <= 0.0f)
        return;
    const float extra = width - total;
    // The free room is shared in proportion to each space. Example: width 100, words and spaces
    // 80, two spaces of 5: each gets 10 more and becomes 15.
    for (LineWord& w : line.words)
        w.spaceAfter += w.spaceAfter / gaps * extra;
    line.width = width;
}

float CParagraph::Layout(ReportLayoutContext& context, IReportMeasurer& g, float width, float y, float limit)
{
    m_lines = {};
    SetHeight(0.0f);
    CFontCollection& cache = context.fonts;
    std::vector<LineWord>& words = context.wordScratch;
    std::vector<TextLine>& lines = context.lineScratch;
    // The scratch lists belong to the context and are reused by every paragraph.
    words.clear();
    lines.clear();
    // The line being filled: its words are `words` from `first` on. Its span is set once all
    // words are in place, as the scratch list may move while it grows.
    std::optional<TextLine> line;
    size_t first = 0;
    auto startLine = [&] {
        line.emplace();
        first = words.size();
    };
    auto endLine = [&](bool justify) {
        line->words = {words.data() + first, words.size() - first};
        FinishLine(*line);
        if (justify)
            JustifyLine(*line, width);
        lines.push_back(*line);
        line.reset();
    };

    for (const TextRun& run : m_runs) {
        const int font = cache.GetFont(run.family, run.size, run.style);
        const CFontCollection::Entry entry = *cache.GetFontAt(font);
        // The width of a space is measured once per run, in that run's font.
        const float spaceWidth = g.MeasureText(u" ", entry).width;
        const std::u16string_view text = run.text;
        size_t pos = 0;
        while (pos < text.size()) {
            // Leading spaces are skipped, so any number of spaces between words counts as one.
            while (pos < text.size() && text[pos] == u' ')
                ++pos;
            if (pos == text.size())
                break;
            if (!line)
                startLine();
            // A word ends at the next space, or after kMaxLength units; min also handles npos when
            // no space is left.
            size_t end = std::min(text.find(u' ', pos), pos + LineWord::kMaxLength);
            if (end < text.size() && text[end] != u' ')
                end = pos + ShorterByOne(text.substr(pos), end - pos + 1); // keeps a surrogate pair whole
            const std::u16string_view word = text.substr(pos, end - pos);
            // The space counts only when a space really follows the word.
            const float after = end < text.size() && text[end] == u' ' ? spaceWidth : 0.0f;
            const ReportTextSize size = g.MeasureText(word, entry);

            // Only the word itself has to fit; a trailing space may run past the width.
            if (line->width + size.width <= width) {
                line->height = std::max(line->height, size.height);
                // The ascent is kept in the offset until FinishLine aligns the baselines.
                words.push_back({word, font, size.width, after, size.ascent});
                line->width += size.width + after;
                // The position moves on only for a placed word; otherwise the same word is tried
                // again on a new line.
                pos += word.size();
            } else if (words.size() > first) {
                // The word starts the next line; text remains, so a justified line is stretched.
                endLine(m_alignment == kJustified);
            } else {
                // A word wider than a whole line is broken at the last character that still fits.
                size_t fit = word.size();
                ReportTextSize part;
                for (;;) {
                    fit = ShorterByOne(word, fit);
                    if (fit == 0)
                        break;
                    part = g.MeasureText(word.substr(0, fit), entry);
                    if (part.width <= width)
                        break;
                }
                if (fit == 0) {
                    line.reset();
                    // Nothing was pushed for this line, so dropping it leaves the scratch lists
                    // consistent; the next run starts a new line.
                    break; // not even one character fits: the rest of this run is dropped
                }
                // The fragment goes alone on its line, so it needs no baseline offset.
                words.push_back({word.substr(0, fit), font, part.width, 0.0f, 0.0f});
                line->height = part.height;
                line->width = part.width;
                endLine(false);
                pos += fit;
            }
        }
    }
    if (line)
        endLine(false); // the last line keeps its natural width, also when justified
    m_lines = StoreLines(context);

    // A paragraph without words still takes the height of one space.
    if (m_lines.empty())
        return LayoutEmpty(context, g, y, limit);

    float current = y;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        // A limit of 0 or less means no page end.
        if (limit > 0.0f && current + m_lines[i].height > limit)
            return SplitAt(context, i, limit);
        current += m_lines[i].height;
    }
    SetHeight(current - y);
    SetLaidOut(1);
    return current;
}

std::span<TextLine> CParagraph::StoreLines(ReportLayoutContext& context)
{
    const std::vector<LineWord>& words = context.wordScratch;
    const std::vector<TextLine>& lines = context.lineScratch;
    if (lines.empty())
        return {};
    std::pmr::polymorphic_allocator<> store(&context.lineStore);
    // The scratch spans point into the reused vectors, so words and lines are copied into the
    // context's arena and the spans rebased there.
    LineWord* storedWords = store.allocate_object<LineWord>(words.size());
    std::uninitialized_copy(words.begin(), words.end(), storedWords);
    TextLine* storedLines = store.allocate_object<TextLine>(lines.size());
    std::uninitialized_copy(lines.begin(), lines.end(), storedLines);
    // The words follow one another line by line, as they were added.
    size_t at = 0;
    for (TextLine& l : std::span(storedLines, lines.size())) {
        l.words = {storedWords + at, l.words.size()};
        at += l.words.size();
    }
    return {storedLines, lines.size()};
}

float CParagraph::LayoutEmpty(ReportLayoutContext& context, IReportMeasurer& g, float y, float limit)
{
    CFontCollection& cache = context.fonts;
    const CFontCollection::Entry entry = *cache.GetFontAt(cache.GetFont(m_family, m_size, m_style));
    const float height = g.MeasureText(u" ", entry).height;
    SetHeight(height);
    SetLaidOut(1);
    // An empty paragraph below the limit stays in place with its height, marked moved, while a
    // copy of it opens the next page.
    if (limit > 0.0f && y + height > limit) {
        m_moved = 1;
        auto continuation = std::make_unique<CParagraph>();
        continuation->TakeFormat(*this);
        continuation->SetHeight(height);
        continuation->SetLaidOut(1);
        // The copy goes between this paragraph and its former next object.
        continuation->SetNext(TakeNext());
        SetNext(std::move(continuation));
        // The y returned is below the copy, counted from the top of the new page.
        return context.page.Top() + height;
    }
    return y + height;
}

float CParagraph::SplitAt(const ReportLayoutContext& context, size_t line, float limit)
{
    const std::span<TextLine> rest = m_lines.subspan(line);
    m_lines = m_lines.first(line);
    // The old next object is kept to be attached after the last continuation.
    std::unique_ptr<CPrintObject> next = TakeNext();
    auto continuation = std::make_unique<CParagraph>();
    CParagraph* part = continuation.get();
    SetLaidOut(1);
    if (line == 0) {
        // Nothing fits: this paragraph only marks the page break.
        m_moved = 1;
        SetHeight(0.0f);
        SetNext(std::move(continuation));
    } else {
        float height = 0.0f;
        for (const TextLine& l : m_lines)
            height += l.height;
        SetHeight(height);
        // The lines that fit stay here, followed by a page break and then the continuation.
        SetNext(MakeLaidOutPageBreak())->SetNext(std::move(continuation));
    }
    // Returns the y below the last part, on its page.
    return part->ContinueFrom(context, rest, *this, std::move(next), limit);
}

void CParagraph::TakeFormat(const CParagraph& source)
{
    m_alignment = source.m_alignment;
    m_family = source.m_family;
    m_size = source.m_size;
    m_style = source.m_style;
}

float CParagraph::ContinueFrom(const ReportLayoutContext& context, std::span<TextLine> lines,
                               const CParagraph& source, std::unique_ptr<CPrintObject> next, float limit)
{
    // Iterative, so that a paragraph over many pages does not nest calls per page.
    CParagraph* part = this;
    const CParagraph* previous = &source;
    for (;;) {
        // Each part takes the format of the one before it.
        part->TakeFormat(*previous);
        part->m_lines = lines;
        part->SetLaidOut(1);
        // Every part starts at the top of a page. Example: top 50, limit 700, lines of 30: 21
        // lines fit, since a 22nd would end at 710.
        const float top = context.page.Top();
        float current = top;
        size_t fit = 0;
        for (; fit < part->m_lines.size(); ++fit) {
            // A line taller than the page goes alone at the top of one and overflows it, so that
            // layout always moves on.
            if (fit > 0 && current + part->m_lines[fit].height > limit)
                break;
            current += part->m_lines[fit].height;
        }
        part->SetHeight(current - top);
        if (fit == part->m_lines.size()) {
            // The last part gets the original next object, so the chain goes on after the whole
            // paragraph.
            part->SetNext(std::move(next));
            return current;
        }
        lines = part->m_lines.subspan(fit);
        part->m_lines = part->m_lines.first(fit);
        auto further = std::make_unique<CParagraph>();
        CParagraph* nextPart = further.get();
        // The part is followed by a page break and the next part, which takes the remaining lines
        // on the next pass.
        part->SetNext(MakeLaidOutPageBreak())->SetNext(std::move(further));
        previous = part;
        part = nextPart;
    }
}

float CParagraph::Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y, float width,
                       float limit)
{
    if (m_lines.empty())
        return y + GetHeight();
    const CFontCollection& cache = context.fonts;
    float current = y;
    for (const TextLine& line : m_lines) {
        // Here the limit counts from y, not from the page top as in Layout; 0 or less draws every
        // line.
        if (limit > 0.0f && current - y + line.height > limit)
            return current;
        float wordX = x;
        // Left and justified lines start at x; a justified line already fills the width, except
        // its last.
        if (m_alignment == kRight)
            wordX = x + width - line.width;
        else if (m_alignment == kCentre)
            wordX = x + (width - line.width) * 0.5f;
        for (const LineWord& word : line.words) {
            // A word with an unknown font index is not drawn, but its place is still kept.
            if (const CFontCollection::Entry* font = cache.GetFontAt(word.font))
                g.DrawText(word.Text(), *font, wordX, current + word.offset);
            wordX += word.width + word.spaceAfter;
        }
        current += line.height;
    }
    return current;
}

std::unique_ptr<CParagraph> MakeParagraph(int family, float size, int style, int alignment)
{
    auto paragraph = std::make_unique<CParagraph>();
    paragraph->SetFormat(family, size, style, alignment);
    return paragraph;
}

} // namespace torvo
