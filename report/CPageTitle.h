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
    virtual ~CPageTitle();

    void NewParagraph();
    // Every newline ends a paragraph.
    void AddText(std::u16string_view text);
    void AddPicture(const ReportImage* image, float width, float height, int alignment);
    void AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights, int alignment);
    void EndTable();
    void SelectCell(int row, int column);
    void SetAlignment(int alignment);
    void SetFontSize(float points);
    void SetFontFamily(int family);
    void SetFontStyle(int style);
    int HasContent() const { return portrait_.head != nullptr; }
    // Deletes both chains and returns to the default format.
    void Clear();
    // Lays both chains out without a page limit; their heights are the title heights.
    void Measure(IReportMeasurer& g, float portraitWidth, float landscapeWidth, float* portraitHeight,
                 float* landscapeHeight);
    // Draws the chain of the page's orientation from the page's top; returns the y below it.
    float Draw(IReportCanvas& g, int landscape, float width);
    int InTableMode() const { return tableMode_; }
    const CPrintObject* PortraitChain() const { return portrait_.head; }
    const CPrintObject* LandscapeChain() const { return landscape_.head; }

  private:
    struct Chain {
        CPrintObject* head = nullptr;
        CPrintObject* tail = nullptr;
        void Append(CPrintObject* object);
        void Delete();
    };
    void AppendParagraphs();
    void AddLine(std::u16string_view text);
    template <typename F> void ForLast(F f)
    {
        if (portrait_.tail)
            f(portrait_.tail);
        if (landscape_.tail)
            f(landscape_.tail);
    }

    Chain portrait_;
    Chain landscape_;
    int alignment_ = 0;
    int style_ = 0;
    float size_ = 12.0f;
    int family_ = 0;
    int pending_ = 0;
    int tableMode_ = 0;
};

} // namespace torvo
