/*
 * Collects the page title into two parallel chains, portrait and landscape: each call appends or
 * changes the same object in both, and ForLast applies a change to the last object of each. While
 * a table is open, text, paragraph breaks, pictures and cell selection go to the last table's
 * selected cell instead. Measure lays both chains out without a page limit to get their heights;
 * Draw draws the chain of the page's orientation from y 0.
 */
#include "report/CPageTitle.h"

#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CTTable.h"

namespace torvo
{

void CPageTitle::Clear()
{
    m_portrait.Clear();
    m_landscape.Clear();
    m_alignment = 0;
    m_size = 12.0f;
    m_style = 0;
    m_family = 0;
    m_pending = 0;
    m_tableMode = 0;
}

void CPageTitle::AppendParagraphs()
{
    for (PrintChain* chain : {&m_portrait, &m_landscape})
        chain->Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
}

void CPageTitle::NewParagraph()
{
    if (m_tableMode) {
        // Inside a table a paragraph break goes to the selected cell.
        ForLast([](CPrintObject* o) { o->NewCellParagraph(); });
        return;
    }
    // As in a cell, a second break in a row appends an empty paragraph to both chains.
    if (m_pending)
        AppendParagraphs();
    m_pending = 1;
}

void CPageTitle::AddLine(std::u16string_view text)
{
    if (m_tableMode) {
        ForLast([text](CPrintObject* o) { o->AddCellText(text); });
        return;
    }
    // Both chains always receive the same appends, so testing the portrait one is enough.
    if (!m_portrait.First()) {
        AppendParagraphs();
    } else if (m_pending) {
        AppendParagraphs();
        m_pending = 0;
    }
    ForLast([text](CPrintObject* o) { o->AddText(text); });
}

void CPageTitle::AddText(std::u16string_view text)
{
    ForEachTextLine(
        text, [this](std::u16string_view line) { AddLine(line); }, [this] { NewParagraph(); });
}

void CPageTitle::AddPicture(const SharedReportImage& image, float width, float height, int alignment)
{
    if (m_tableMode) {
        ForLast([&](CPrintObject* o) { o->AddCellPicture(image, width, height, alignment); });
        return;
    }
    for (PrintChain* chain : {&m_portrait, &m_landscape})
        chain->Append(std::make_unique<CPicture>())->SetPicture(image, width, height, alignment);
    // A picture ends the paragraph, so the next text opens a new one.
    m_pending = 1;
}

void CPageTitle::AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                          int alignment)
{
    // A table cannot be opened while another is open; the call is ignored.
    if (m_tableMode)
        return;
    for (PrintChain* chain : {&m_portrait, &m_landscape}) {
        CTTable* table = chain->Append(std::make_unique<CTTable>());
        // The table gets the current format, so its cell text starts in it.
        table->SetFormat(m_family, m_size, m_style, m_alignment);
        table->CreateTable(rows, columns, columnWidths, rowHeights, alignment);
    }
    m_tableMode = 1;
}

void CPageTitle::EndTable()
{
    m_tableMode = 0;
    // After a table the next text starts a new paragraph.
    m_pending = 1;
}

void CPageTitle::SelectCell(int row, int column)
{
    // Ignored outside a table.
    if (m_tableMode)
        ForLast([=](CPrintObject* o) { o->SelectCell(row, column); });
}

void CPageTitle::SetAlignment(int alignment)
{
    m_alignment = alignment;
    // A pending paragraph takes the alignment when it is created; the ended one keeps its own.
    if (m_tableMode || !m_pending)
        ForLast([=](CPrintObject* o) { o->SetAlignment(alignment); });
}

void CPageTitle::SetFontSize(float points)
{
    // Applied to the last object of each chain as well as to everything added after it.
    m_size = points;
    ForLast([=](CPrintObject* o) { o->SetFontSize(points); });
}

void CPageTitle::SetFontFamily(int family)
{
    m_family = family;
    ForLast([=](CPrintObject* o) { o->SetFontFamily(family); });
}

void CPageTitle::SetFontStyle(int style)
{
    m_style = style;
    ForLast([=](CPrintObject* o) { o->SetFontStyle(style); });
}

void CPageTitle::Measure(ReportLayoutContext& context, IReportMeasurer& g, float portraitWidth,
                         float landscapeWidth, float* portraitHeight, float* landscapeHeight)
{
    // A limit of 0 is no page limit for a paragraph, so nothing is split while measuring.
    float y = 0.0f;
    for (CPrintObject* o = m_portrait.First(); o; o = o->Next())
        y = o->Layout(context, g, portraitWidth, y, 0.0f);
    // Either height may be null and is then not reported.
    if (portraitHeight)
        *portraitHeight = y;
    y = 0.0f;
    for (CPrintObject* o = m_landscape.First(); o; o = o->Next())
        y = o->Layout(context, g, landscapeWidth, y, 0.0f);
    if (landscapeHeight)
        *landscapeHeight = y;
}

float CPageTitle::Draw(ReportLayoutContext& context, IReportCanvas& g, int landscape, float width)
{
    ReportPageState& page = context.page;
    float y = 0.0f;
    for (CPrintObject* o = landscape ? m_landscape.First() : m_portrait.First(); o; o = o->Next()) {
        // Rotation is on only for pictures on landscape pages, and is reset after each object.
        page.rotatePictures = landscape && o->IsPicture();
        // A limit of -1 lets a paragraph draw all its lines.
        y = o->Draw(context, g, 0.0f, y, width, -1.0f);
        page.rotatePictures = 0;
    }
    return y;
}

} // namespace torvo
