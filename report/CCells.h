#pragma once
// One cell of a table: a small document of paragraphs and pictures laid out within the cell's
// width and cut at its height.
#include "report/CPrintObject.h"

namespace torvo
{

class CCells
{
  public:
    CCells() = default;
    CCells(const CCells&) = delete;
    CCells& operator=(const CCells&) = delete;
    virtual ~CCells() = default;

    void AddText(std::u16string_view text);
    void NewParagraph();
    void AddPicture(const SharedReportImage& image, float width, float height, int alignment);
    void SetAlignment(int alignment);
    void SetFontSize(float points);
    void SetFontStyle(int style);
    void SetFontFamily(int family);
    void SetSize(float width, float height);
    void SetFormat(int family, float size, int style, int alignment);
    void PrepareLayout();
    // Lays the objects out from the top with no page limit; what starts below the cell's height is
    // dropped.
    void Layout(ReportLayoutContext& context, IReportMeasurer& g);
    void Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y);
    // Takes the other cell's size and content; the other cell is left empty.
    void TakeOver(CCells& other);

    float Width() const { return m_width; }
    float Height() const { return m_height; }
    // Room kept clear inside the left and right borders, as a word processor keeps it in a table
    // cell (0.19 cm); none in a cell too narrow for it.
    static constexpr float kPadding = 1.9f;
    float Padding() const { return m_width > 4 * kPadding ? kPadding : 0.0f; }
    const CPrintObject* First() const { return m_chain.First(); }

  private:
    float m_width = 0.0f;
    float m_height = 0.0f;
    int m_alignment = 0;
    int m_style = 0;
    float m_size = 12.0f;
    int m_family = 0;
    int m_pending = 0;
    PrintChain m_chain;
};

} // namespace torvo
