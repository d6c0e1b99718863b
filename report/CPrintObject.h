#pragma once
// One object of a report: paragraph, picture, table or page break. A report is a singly linked
// chain of them; whoever holds the head owns the whole chain (DeleteChain). Every object lays
// itself out in millimetres and splits itself across pages by inserting page breaks and
// continuation objects after itself.
#include "report/IReportCanvas.h"

#include <string_view>

namespace torvo
{

class CPrintObject
{
  public:
    CPrintObject() = default;
    CPrintObject(const CPrintObject&) = delete;
    CPrintObject& operator=(const CPrintObject&) = delete;
    virtual ~CPrintObject() = default;

    virtual int IsPicture() const { return 0; }
    virtual void SetOrientation(int) {}
    virtual int GetOrientation() const { return 0; }
    // Non-zero when a new page starts at this object.
    virtual int IsPageBreak() const { return 0; }
    // Draws the object with its top at y; returns the y below it. A limit of 0 or less: no limit.
    virtual float Draw(IReportCanvas&, float, float y, float, float) { return y; }
    virtual void AddCellText(std::u16string_view) {}
    virtual void AddCellPicture(const ReportImage*, float, float, int) {}
    virtual void NewCellParagraph() {}
    virtual void SelectCell(int, int) {}
    virtual void CreateTable(int, int, const float*, const float*, int) {}
    virtual void SetFormat(int, float, int, int) {}
    virtual void PrepareLayout() {}
    virtual void SetPicture(const ReportImage*, float, float, int) {}
    virtual void SetFontFamily(int) {}
    virtual void SetFontStyle(int) {}
    virtual void SetFontSize(float) {}
    virtual void SetAlignment(int) {}
    virtual void AddText(std::u16string_view) {}
    float GetHeight() const { return m_height; }
    // Lays the object out for `width` with its top at y on a page that ends at `limit` (0 or less:
    // no limit); returns the y below it, on the page where it ends.
    virtual float Layout(IReportMeasurer&, float, float, float) { return 0.0f; }

    CPrintObject* Next() const { return m_next; }
    void SetNext(CPrintObject* next) { m_next = next; }
    int IsLaidOut() const { return m_laidOut; }
    void SetLaidOut(int laidOut) { m_laidOut = laidOut; }
    void SetHeight(float height) { m_height = height; }

  private:
    CPrintObject* m_next = nullptr;
    int m_laidOut = 0;
    float m_height = 0.0f;
};

// Deletes the chain from `head` on, front to back (iteratively: reports may be long).
void DeleteChain(CPrintObject* head);
// Adds `object` at the end of the chain `head` .. `tail`.
void AppendToChain(CPrintObject*& head, CPrintObject*& tail, CPrintObject* object);

// Hands each line of `text` to `addLine` and calls `newParagraph` at every line break.
template <class AddLine, class NewParagraph>
void ForEachTextLine(std::u16string_view text, AddLine addLine, NewParagraph newParagraph)
{
    for (;;) {
        const size_t newline = text.find(u'\n');
        if (newline == std::u16string_view::npos) {
            addLine(text);
            return;
        }
        if (newline > 0)
            addLine(text.substr(0, newline));
        newParagraph();
        text.remove_prefix(newline + 1);
    }
}

} // namespace torvo
