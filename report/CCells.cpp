/*
 * Builds and draws one table cell's content as a chain of paragraphs and pictures. The Set methods
 * change both the format for objects still to come and the last object in the chain; m_pending
 * marks that the last paragraph has ended, so the next text opens a new one. Layout lays the chain
 * out within the padded width and cuts what follows the first object reaching the cell's height;
 * Draw clips to the cell and draws the chain, handing pictures a rotated frame on landscape pages.
 */
#include "report/CCells.h"

#include "report/CParagraph.h"
#include "report/CPicture.h"

namespace torvo
{

void CCells::AddText(std::u16string_view text)
{
    // The first text opens the first paragraph in the current format.
    if (!m_chain.First()) {
        m_chain.Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
    } else if (m_pending) {
        m_chain.Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
        m_pending = 0;
    }
    m_chain.Last()->AddText(text);
}

void CCells::NewParagraph()
{
    // A second break in a row appends an empty paragraph: text, break, break, text gives a blank
    // paragraph between the two.
    if (m_pending)
        m_chain.Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
    m_pending = 1;
}

void CCells::AddPicture(const SharedReportImage& image, float width, float height, int alignment)
{
    m_chain.Append(std::make_unique<CPicture>())->SetPicture(image, width, height, alignment);
    // A picture ends the paragraph, so following text starts a new one.
    m_pending = 1;
}

void CCells::SetAlignment(int alignment)
{
    m_alignment = alignment;
    if (CPrintObject* last = m_chain.Last())
        last->SetAlignment(alignment);
}

void CCells::SetFontSize(float points)
{
    m_size = points;
    if (CPrintObject* last = m_chain.Last())
        last->SetFontSize(points);
}

void CCells::SetFontStyle(int style)
{
    m_style = style;
    if (CPrintObject* last = m_chain.Last())
        last->SetFontStyle(style);
}

void CCells::SetFontFamily(int family)
{
    m_family = family;
    if (CPrintObject* last = m_chain.Last())
        last->SetFontFamily(family);
}

void CCells::SetSize(float width, float height)
{
    m_width = width;
    m_height = height;
}

void CCells::SetFormat(int family, float size, int style, int alignment)
{
    m_family = family;
    m_size = size;
    m_style = style;
    m_alignment = alignment;
}

void CCells::PrepareLayout()
{
    for (CPrintObject* o = m_chain.First(); o; o = o->Next())
        o->PrepareLayout();
}

void CCells::Layout(ReportLayoutContext& context, IReportMeasurer& g)
{
    float y = 0.0f;
    // Padding is kept on both sides, so objects wrap at the width minus twice the padding.
    const float inner = m_width - 2 * Padding();
    for (CPrintObject* o = m_chain.First(); o; o = o->Next()) {
        y = o->Layout(context, g, inner, y, 0.0f);
        // The object that reaches the height stays, clipped when drawn; every object after it is
        // removed.
        if (y >= m_height) {
            m_chain.CutAfter(*o);
            break;
        }
    }
}

void CCells::Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y)
{
    ReportPageState& page = context.page;
    g.SetClip(x, y, m_width, m_height);
    float current = y;
    const float left = x + Padding(), inner = m_width - 2 * Padding();
    for (CPrintObject* o = m_chain.First(); o; o = o->Next()) {
        if (o->IsPicture() && page.landscape) {
            // For a picture on a landscape page the page state gets the cell's rectangle turned:
            // width and height swapped, position taken from the short side, the margins and the
            // cell's place.
            page.rotatePictures = 1;
            page.cellClipX = page.shortSide - page.topMargin - y - m_height;
            page.cellClipY = x + page.leftMargin;
            page.cellClipWidth = m_height;
            page.cellClipHeight = m_width;
            current = o->Draw(context, g, left, current, inner, m_height);
            // The cell's clip is set again after the picture, and the rotation state cleared, so
            // the next objects draw unrotated.
            g.SetClip(x, y, m_width, m_height);
            page.rotatePictures = 0;
            page.cellClipX = page.cellClipY = page.cellClipWidth = page.cellClipHeight = 0.0f;
        } else {
            current = o->Draw(context, g, left, current, inner, m_height);
        }
    }
    g.ResetClip();
}

void CCells::TakeOver(CCells& other)
{
    // Taking over from itself would empty the cell.
    if (&other == this)
        return;
    m_width = other.m_width;
    m_height = other.m_height;
    // Only size and content move; the format fields for new text stay as they were.
    m_chain.TakeOver(other.m_chain);
}

} // namespace torvo
