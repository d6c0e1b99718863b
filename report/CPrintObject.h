#pragma once
// One object of a report: paragraph, picture, table or page break. A report is a singly linked
// chain of them; each object owns the one after it, so whoever holds the head owns the whole chain.
// Every object lays itself out in millimetres and splits itself across pages by inserting page
// breaks and continuation objects after itself.
#include "report/IReportCanvas.h"
#include "report/ReportLayoutContext.h"

#include <memory>
#include <string_view>

namespace torvo
{

class CPrintObject
{
  public:
    CPrintObject() = default;
    CPrintObject(const CPrintObject&) = delete;
    CPrintObject& operator=(const CPrintObject&) = delete;
    // Frees the objects after it too, one by one: reports may be long.
    virtual ~CPrintObject();

    virtual int IsPicture() const { return 0; }
    virtual void SetOrientation(int) {}
    virtual int GetOrientation() const { return 0; }
    // Non-zero when a new page starts at this object.
    virtual int IsPageBreak() const { return 0; }
    // Draws the object with its top at y; returns the y below it. A limit of 0 or less: no limit.
    virtual float Draw(ReportLayoutContext&, IReportCanvas&, float, float y, float, float) { return y; }
    virtual void AddCellText(std::u16string_view) {}
    virtual void AddCellPicture(const SharedReportImage&, float, float, int) {}
    virtual void NewCellParagraph() {}
    virtual void SelectCell(int, int) {}
    virtual void CreateTable(int, int, const float*, const float*, int) {}
    virtual void SetFormat(int, float, int, int) {}
    virtual void PrepareLayout() {}
    virtual void SetPicture(const SharedReportImage&, float, float, int) {}
    virtual void SetFontFamily(int) {}
    virtual void SetFontStyle(int) {}
    virtual void SetFontSize(float) {}
    virtual void SetAlignment(int) {}
    virtual void AddText(std::u16string_view) {}
    float GetHeight() const { return m_height; }
    // Lays the object out for `width` with its top at y on a page that ends at `limit` (0 or less:
    // no limit); returns the y below it, on the page where it ends.
    virtual float Layout(ReportLayoutContext&, IReportMeasurer&, float, float, float) { return 0.0f; }

    CPrintObject* Next() const { return m_next.get(); }
    // Puts `next` after this object and returns it; whatever followed before is freed.
    CPrintObject* SetNext(std::unique_ptr<CPrintObject> next)
    {
        m_next = std::move(next);
        return m_next.get();
    }
    // Unlinks and hands over the rest of the chain after this object.
    std::unique_ptr<CPrintObject> TakeNext() { return std::move(m_next); }
    int IsLaidOut() const { return m_laidOut; }
    void SetLaidOut(int laidOut) { m_laidOut = laidOut; }
    void SetHeight(float height) { m_height = height; }

  private:
    std::unique_ptr<CPrintObject> m_next;
    int m_laidOut = 0;
    float m_height = 0.0f;
};

// A chain of print objects as a document, a cell or a page title holds it: it owns the head and
// keeps the last object at hand for appending.
class PrintChain
{
  public:
    CPrintObject* First() const { return m_head.get(); }
    CPrintObject* Last() const { return m_last; }
    // Adds `object` at the end; returns it.
    template <class Object> Object* Append(std::unique_ptr<Object> object)
    {
        Object* added = object.get();
        if (m_last)
            m_last->SetNext(std::move(object));
        else
            m_head = std::move(object);
        m_last = added;
        return added;
    }
    // Frees the objects after `last`, which becomes the end of the chain.
    void CutAfter(CPrintObject& last)
    {
        last.SetNext(nullptr);
        m_last = &last;
    }
    void Clear()
    {
        m_head.reset();
        m_last = nullptr;
    }
    // Takes the other chain's objects; the other chain is left empty.
    void TakeOver(PrintChain& other)
    {
        m_head = std::move(other.m_head);
        m_last = other.m_last;
        other.m_last = nullptr;
    }

  private:
    std::unique_ptr<CPrintObject> m_head;
    CPrintObject* m_last = nullptr;
};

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
