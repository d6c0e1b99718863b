#include "report/CPrinter.h"

#include "report/CNewPage.h"
#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CTTable.h"
#include "report/ReportLayoutContext.h"

namespace torvo
{
namespace
{

constexpr float kA4Long = 297.0f, kA4Short = 210.0f;
constexpr float kLetterLong = 279.4f, kLetterShort = 215.9f;

// Report coordinates to the physical portrait sheet: a landscape page is turned a quarter turn,
// so (x, y) lands at (short side - top - y, left + x); a portrait page is only offset by the margins.
ReportTransform PageTransform(const ReportPageState& page)
{
    ReportTransform t;
    if (page.landscape) {
        t.m11 = 0;
        t.m12 = 1;
        t.m21 = -1;
        t.m22 = 0;
        t.dx = page.shortSide - page.topMargin;
        t.dy = page.leftMargin;
    } else {
        t.dx = page.leftMargin;
        t.dy = page.topMargin;
    }
    return t;
}

} // namespace

void CPrinter::SetFontFamily(int slot)
{
    if (m_titleMode)
        return m_title.SetFontFamily(slot);
    m_family = slot;
    if (CPrintObject* last = m_chain.Last())
        last->SetFontFamily(slot);
}

void CPrinter::SetFontStyle(int style)
{
    if (m_titleMode)
        return m_title.SetFontStyle(style);
    m_style = style;
    if (CPrintObject* last = m_chain.Last())
        last->SetFontStyle(style);
}

void CPrinter::SetFontSize(float points)
{
    if (m_titleMode)
        return m_title.SetFontSize(points);
    m_size = points;
    if (CPrintObject* last = m_chain.Last())
        last->SetFontSize(points);
}

void CPrinter::SetAlignment(int alignment)
{
    if (m_titleMode)
        return m_title.SetAlignment(alignment);
    m_alignment = alignment;
    if (CPrintObject* last = m_chain.Last())
        last->SetAlignment(alignment);
}

void CPrinter::NewParagraph()
{
    if (m_titleMode)
        return m_title.NewParagraph();
    if (m_tableMode)
        return m_chain.Last()->NewCellParagraph();
    if (m_pending)
        m_chain.Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
    m_pending = 1;
}

void CPrinter::AddLine(std::u16string_view text)
{
    if (m_titleMode)
        return m_title.AddText(text);
    if (m_tableMode)
        return m_chain.Last()->AddCellText(text);
    if (!m_chain.First()) {
        m_chain.Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
    } else if (m_pending) {
        m_chain.Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
        m_pending = 0;
    }
    m_chain.Last()->AddText(text);
}

void CPrinter::AddText(std::u16string_view text)
{
    ForEachTextLine(
        text, [this](std::u16string_view line) { AddLine(line); }, [this] { NewParagraph(); });
}

SharedReportImage CPrinter::Keep(const ReportImage* image)
{
    if (!image)
        return nullptr;
    // Compared with the last one only: a report of many different pictures compares each once.
    if (m_lastImage && m_lastImage->width == image->width && m_lastImage->height == image->height &&
        m_lastImage->pixels == image->pixels)
        return m_lastImage;
    m_lastImage = std::make_shared<const ReportImage>(*image);
    return m_lastImage;
}

void CPrinter::AddPicture(const ReportImage* image, float width, float height, int alignment)
{
    const SharedReportImage kept = Keep(image);
    if (m_titleMode)
        return m_title.AddPicture(kept, width, height, alignment);
    if (m_tableMode)
        return m_chain.Last()->AddCellPicture(kept, width, height, alignment);
    m_chain.Append(std::make_unique<CPicture>())->SetPicture(kept, width, height, alignment);
    m_pending = 1;
}

void CPrinter::AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                        int alignment)
{
    if (m_titleMode)
        return m_title.AddTable(rows, columns, columnWidths, rowHeights, alignment);
    if (m_tableMode)
        return;
    CTTable* table = m_chain.Append(std::make_unique<CTTable>());
    table->SetFormat(m_family, m_size, m_style, m_alignment);
    table->CreateTable(rows, columns, columnWidths, rowHeights, alignment);
    m_tableMode = 1;
}

void CPrinter::EndTable()
{
    if (m_titleMode)
        return m_title.EndTable();
    m_tableMode = 0;
    m_pending = 1;
}

void CPrinter::SelectCell(int row, int column)
{
    if (m_titleMode)
        return m_title.SelectCell(row, column);
    if (m_tableMode)
        m_chain.Last()->SelectCell(row, column);
}

void CPrinter::BeginPageTitle()
{
    if (m_title.HasContent())
        m_title.Clear();
    m_titleMode = 1;
}

void CPrinter::EndPageTitle()
{
    m_titleMode = 0;
}

void CPrinter::NewPage(int orientation)
{
    if (m_titleMode)
        return;
    if (m_tableMode)
        EndTable();
    m_chain.Append(std::make_unique<CNewPage>(orientation));
    m_pending = 1;
}

void CPrinter::SetPageSetup(int letter, int landscape, float left, float top, float right, float bottom)
{
    if (m_chain.First())
        return;
    m_letter = letter ? 1 : 0;
    m_landscape = landscape ? 1 : 0;
    m_leftMargin = left;
    m_topMargin = top;
    m_rightMargin = right;
    m_bottomMargin = bottom;
}

int CPrinter::Print(IReportDevice& device, const PrintJob& job)
{
    if (!m_chain.First() || job.printerName.empty() || m_printed)
        return 0;
    if (!device.Open(job.printerName, m_letter != 0))
        return 0;
    if (!device.BeginDocument(job.documentName))
        return 0;
    m_printed = 1; // layout rewrites the chain; a document is laid out and printed once

    ReportLayoutContext& context = m_layout;
    ReportPageState& page = context.page;
    page.longSide = m_letter ? kLetterLong : kA4Long;
    page.shortSide = m_letter ? kLetterShort : kA4Short;
    page.leftMargin = m_leftMargin;
    page.topMargin = m_topMargin;
    page.landscape = m_landscape;

    float width = 0.0f;
    float limit = 0.0f;
    auto measurePage = [&] {
        width = (page.landscape ? page.longSide : page.shortSide) - page.leftMargin - m_rightMargin;
        limit = (page.landscape ? page.shortSide : page.longSide) - page.topMargin - m_bottomMargin;
    };
    auto switchOrientation = [&](int orientation) {
        if (orientation != 0) {
            page.landscape = orientation == 1 ? 0 : 1;
            measurePage();
        }
    };
    measurePage();

    IReportCanvas* g = &device.Canvas();
    if (m_title.HasContent())
        m_title.Measure(context, *g, page.shortSide - page.leftMargin - m_rightMargin,
                        page.longSide - page.leftMargin - m_rightMargin, &page.titleHeightPortrait,
                        &page.titleHeightLandscape);

    // Each object is drawn as soon as it is laid out, while it is still in the cache: a long report
    // is walked once rather than once to lay out and once more to draw. Splits insert page breaks
    // and continuations, born laid out, after the object being laid out. So when the next object
    // is laid out, everything before it has been drawn, and its lines can take the place of theirs
    // in the line store; the page title's lines, drawn on every page, stay below.
    const LineStore::Mark titleLines = context.lineStore.Position();
    float layoutY = 0.0f;
    float y = 0.0f;
    auto startPage = [&] {
        g = &device.Canvas();
        g->SetTransform(PageTransform(page));
        y = 0.0f;
        if (m_title.HasContent()) {
            y = page.Top();
            m_title.Draw(context, *g, page.landscape, width);
        }
    };
    startPage();
    int result = 1;
    for (CPrintObject* o = m_chain.First(); o; o = o->Next()) {
        if (!o->IsPageBreak() && !o->IsLaidOut()) {
            // An object that does not fit at all becomes the page break before its continuation.
            o->PrepareLayout();
            context.lineStore.Rewind(titleLines);
            layoutY = o->Layout(context, *g, width, layoutY, limit);
        }
        if (o->IsPageBreak()) {
            if (page.landscape)
                g->SetTransform(ReportTransform{});
            switchOrientation(o->GetOrientation());
            if (!o->IsLaidOut())
                layoutY = page.Top();
            if (!device.NewPage()) {
                result = 0;
                break;
            }
            startPage();
        } else {
            page.rotatePictures = page.landscape && o->IsPicture();
            y = o->Draw(context, *g, 0.0f, y, width, -1.0f);
            page.rotatePictures = 0;
        }
    }
    if (!device.EndDocument())
        result = 0;
    return result;
}

} // namespace torvo
