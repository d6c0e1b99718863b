#pragma once
// The block repeated at the top of every page. Every title object exists twice, once laid out for
// portrait pages and once for landscape pages, so each can wrap at its own page width.
#include "report/CPrintObject.h"

namespace torvo
{

class CPageTitle
{
  public:
    CPageTitle() = default;
    CPageTitle(const CPageTitle&) = delete;
    CPageTitle& operator=(const CPageTitle&) = delete;
    virtual ~CPageTitle() = default;

    void NewParagraph();
    // Every newline ends a paragraph.
    void AddText(std::u16string_view text);
    void AddPicture(const SharedReportImage& image, float width, float height, int alignment);
    void AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights, int alignment);
    void EndTable();
    void SelectCell(int row, int column);
    void SetAlignment(int alignment);
    void SetFontSize(float points);
    void SetFontFamily(int family);
    void SetFontStyle(int style);
    int HasContent() const { return m_portrait.First() != nullptr; }
    // Deletes both chains and returns to the default format.
    void Clear();
    // Lays both chains out without a page limit; their heights are the title heights.
    void Measure(ReportLayoutContext& context, IReportMeasurer& g, float portraitWidth, float landscapeWidth,
                 float* portraitHeight, float* landscapeHeight);
    // Draws the chain of the page's orientation from the page's top; returns the y below it.
    float Draw(ReportLayoutContext& context, IReportCanvas& g, int landscape, float width);
    int InTableMode() const { return m_tableMode; }
    const CPrintObject* PortraitChain() const { return m_portrait.First(); }
    const CPrintObject* LandscapeChain() const { return m_landscape.First(); }

  private:
    void AppendParagraphs();
    void AddLine(std::u16string_view text);
    template <typename F> void ForLast(F f)
    {
        if (CPrintObject* last = m_portrait.Last())
            f(last);
        if (CPrintObject* last = m_landscape.Last())
            f(last);
    }

    PrintChain m_portrait;
    PrintChain m_landscape;
    int m_alignment = 0;
    int m_style = 0;
    float m_size = 12.0f;
    int m_family = 0;
    int m_pending = 0;
    int m_tableMode = 0;
};

} // namespace torvo
