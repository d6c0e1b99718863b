#pragma once
// A paragraph: runs of text in their fonts, broken into lines of measured words for a width, and
// split across pages when its lines do not fit into the room left on the page.
#include "report/CPrintObject.h"
#include "report/TextLine.h"
#include "report/TextRun.h"

#include <memory>
#include <span>
#include <vector>

namespace torvo
{

class CParagraph : public CPrintObject
{
  public:
    enum Alignment { kLeft = 0, kRight = 1, kCentre = 2, kJustified = 3 };

    CParagraph() = default;

    int IsPageBreak() const override { return m_moved; }
    float Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y, float width,
               float limit) override;
    // Family, size, style and alignment at once, without starting a new run.
    void SetFormat(int family, float size, int style, int alignment) override;
    void SetFontFamily(int family) override;
    void SetFontStyle(int style) override;
    void SetFontSize(float points) override;
    // Applies to the whole paragraph, text added before included.
    void SetAlignment(int alignment) override;
    void AddText(std::u16string_view text) override;
    float Layout(ReportLayoutContext& context, IReportMeasurer& g, float width, float y,
                 float limit) override;

    // Lays out, on the next page, the lines of `source` that did not fit there; this paragraph is
    // the continuation that layout inserted. Returns the y below the last line placed.
    float ContinueFrom(const ReportLayoutContext& context, std::span<TextLine> lines,
                       const CParagraph& source, std::unique_ptr<CPrintObject> next, float limit);
    // Puts the words of the line on one baseline (their offsets hold their ascents before).
    static void AlignBaselines(TextLine& line);
    // Shares the room left on the line among its spaces, in proportion to them.
    static void JustifyLine(TextLine& line, float width);

    const std::vector<TextRun>& Runs() const { return m_runs; }
    // In the layout context's line store: valid until the store is rewound. Printing rewinds it
    // before it lays out each object of the document, once the objects before have been drawn.
    std::span<const TextLine> Lines() const { return m_lines; }
    int GetAlignment() const { return m_alignment; }
    int GetFontFamily() const { return m_family; }
    int GetFontStyle() const { return m_style; }
    float GetFontSize() const { return m_size; }

  private:
    // Moves the lines just broken out of the scratch lists into the context's store.
    static std::span<TextLine> StoreLines(ReportLayoutContext& context);
    float LayoutEmpty(ReportLayoutContext& context, IReportMeasurer& g, float y, float limit);
    float SplitAt(const ReportLayoutContext& context, size_t line, float limit);
    void TakeFormat(const CParagraph& source);

    std::span<TextLine> m_lines;
    int m_alignment = kLeft;
    int m_style = 0;
    float m_size = 12.0f;
    int m_family = 0;
    int m_formatChanged = 0;
    std::vector<TextRun> m_runs;
    int m_moved = 0;
};

// A new, empty paragraph in the given font and alignment.
std::unique_ptr<CParagraph> MakeParagraph(int family, float size, int style, int alignment);

} // namespace torvo
