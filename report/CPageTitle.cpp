#include "report/CPageTitle.h"

#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CTTable.h"
#include "report/ReportPageState.h"

namespace torvo
{

void CPageTitle::Chain::Append(CPrintObject* object)
{
    if (tail)
        tail->SetNext(object);
    else
        head = object;
    tail = object;
}

void CPageTitle::Chain::Delete()
{
    DeleteChain(head);
    head = tail = nullptr;
}

CPageTitle::~CPageTitle()
{
    portrait_.Delete();
    landscape_.Delete();
}

void CPageTitle::Clear()
{
    portrait_.Delete();
    landscape_.Delete();
    alignment_ = 0;
    size_ = 12.0f;
    style_ = 0;
    family_ = 0;
    pending_ = 0;
    tableMode_ = 0;
}

void CPageTitle::AppendParagraphs()
{
    for (Chain* chain : {&portrait_, &landscape_}) {
        auto* paragraph = new CParagraph;
        paragraph->SetFormat(family_, size_, style_, alignment_);
        chain->Append(paragraph);
    }
}

void CPageTitle::NewParagraph()
{
    if (tableMode_) {
        ForLast([](CPrintObject* o) { o->NewCellParagraph(); });
        return;
    }
    if (pending_)
        AppendParagraphs();
    pending_ = 1;
}

void CPageTitle::AddLine(std::u16string_view text)
{
    if (tableMode_) {
        ForLast([text](CPrintObject* o) { o->AddCellText(text); });
        return;
    }
    if (!portrait_.head) {
        AppendParagraphs();
    } else if (pending_) {
        AppendParagraphs();
        pending_ = 0;
    }
    ForLast([text](CPrintObject* o) { o->AddText(text); });
}

void CPageTitle::AddText(std::u16string_view text)
{
    ForEachTextLine(
        text, [this](std::u16string_view line) { AddLine(line); }, [this] { NewParagraph(); });
}

void CPageTitle::AddPicture(const ReportImage* image, float width, float height, int alignment)
{
    if (tableMode_) {
        ForLast([&](CPrintObject* o) { o->AddCellPicture(image, width, height, alignment); });
        return;
    }
    for (Chain* chain : {&portrait_, &landscape_}) {
        auto* picture = new CPicture;
        picture->SetPicture(image, width, height, alignment);
        chain->Append(picture);
    }
    pending_ = 1;
}

void CPageTitle::AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                          int alignment)
{
    if (tableMode_)
        return;
    for (Chain* chain : {&portrait_, &landscape_}) {
        auto* table = new CTTable;
        table->SetFormat(family_, size_, style_, alignment_);
        table->CreateTable(rows, columns, columnWidths, rowHeights, alignment);
        chain->Append(table);
    }
    tableMode_ = 1;
}

void CPageTitle::EndTable()
{
    tableMode_ = 0;
    pending_ = 1;
}

void CPageTitle::SelectCell(int row, int column)
{
    if (tableMode_)
        ForLast([=](CPrintObject* o) { o->SelectCell(row, column); });
}

void CPageTitle::SetAlignment(int alignment)
{
    alignment_ = alignment;
    // A pending paragraph takes the alignment when it is created; the ended one keeps its own.
    if (tableMode_ || !pending_)
        ForLast([=](CPrintObject* o) { o->SetAlignment(alignment); });
}

void CPageTitle::SetFontSize(float points)
{
    size_ = points;
    ForLast([=](CPrintObject* o) { o->SetFontSize(points); });
}

void CPageTitle::SetFontFamily(int family)
{
    family_ = family;
    ForLast([=](CPrintObject* o) { o->SetFontFamily(family); });
}

void CPageTitle::SetFontStyle(int style)
{
    style_ = style;
    ForLast([=](CPrintObject* o) { o->SetFontStyle(style); });
}

void CPageTitle::Measure(IReportMeasurer& g, float portraitWidth, float landscapeWidth, float* portraitHeight,
                         float* landscapeHeight)
{
    float y = 0.0f;
    for (CPrintObject* o = portrait_.head; o; o = o->Next())
        y = o->Layout(g, portraitWidth, y, 0.0f);
    if (portraitHeight)
        *portraitHeight = y;
    y = 0.0f;
    for (CPrintObject* o = landscape_.head; o; o = o->Next())
        y = o->Layout(g, landscapeWidth, y, 0.0f);
    if (landscapeHeight)
        *landscapeHeight = y;
}

float CPageTitle::Draw(IReportCanvas& g, int landscape, float width)
{
    ReportPageState& page = PageState();
    float y = 0.0f;
    for (CPrintObject* o = landscape ? landscape_.head : portrait_.head; o; o = o->Next()) {
        page.rotatePictures = landscape && o->IsPicture();
        y = o->Draw(g, 0.0f, y, width, -1.0f);
        page.rotatePictures = 0;
    }
    return y;
}

} // namespace torvo
