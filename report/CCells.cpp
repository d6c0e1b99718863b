#include "report/CCells.h"

#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/ReportPageState.h"

namespace torvo
{

CCells::~CCells()
{
    DeleteChain(m_head);
}

void CCells::Append(CPrintObject* object)
{
    AppendToChain(m_head, m_tail, object);
}

void CCells::AddText(std::u16string_view text)
{
    if (!m_head) {
        Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
    } else if (m_pending) {
        Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
        m_pending = 0;
    }
    m_tail->AddText(text);
}

void CCells::NewParagraph()
{
    if (m_pending)
        Append(MakeParagraph(m_family, m_size, m_style, m_alignment));
    m_pending = 1;
}

void CCells::AddPicture(const ReportImage* image, float width, float height, int alignment)
{
    auto* picture = new CPicture;
    picture->SetPicture(image, width, height, alignment);
    Append(picture);
    m_pending = 1;
}

void CCells::SetAlignment(int alignment)
{
    m_alignment = alignment;
    if (m_tail)
        m_tail->SetAlignment(alignment);
}

void CCells::SetFontSize(float points)
{
    m_size = points;
    if (m_tail)
        m_tail->SetFontSize(points);
}

void CCells::SetFontStyle(int style)
{
    m_style = style;
    if (m_tail)
        m_tail->SetFontStyle(style);
}

void CCells::SetFontFamily(int family)
{
    m_family = family;
    if (m_tail)
        m_tail->SetFontFamily(family);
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
    for (CPrintObject* o = m_head; o; o = o->Next())
        o->PrepareLayout();
}

void CCells::Layout(IReportMeasurer& g)
{
    float y = 0.0f;
    for (CPrintObject* o = m_head; o; o = o->Next()) {
        y = o->Layout(g, m_width, y, 0.0f);
        if (y >= m_height) {
            DeleteChain(o->Next());
            o->SetNext(nullptr);
            m_tail = o;
            break;
        }
    }
}

void CCells::Draw(IReportCanvas& g, float x, float y)
{
    ReportPageState& page = PageState();
    g.SetClip(x, y, m_width, m_height);
    float current = y;
    for (CPrintObject* o = m_head; o; o = o->Next()) {
        if (o->IsPicture() && page.landscape) {
            page.rotatePictures = 1;
            page.cellClipX = page.shortSide - page.topMargin - y - m_height;
            page.cellClipY = x + page.leftMargin;
            page.cellClipWidth = m_height;
            page.cellClipHeight = m_width;
            current = o->Draw(g, x, current, m_width, m_height);
            g.SetClip(x, y, m_width, m_height);
            page.rotatePictures = 0;
            page.cellClipX = page.cellClipY = page.cellClipWidth = page.cellClipHeight = 0.0f;
        } else {
            current = o->Draw(g, x, current, m_width, m_height);
        }
    }
    g.ResetClip();
}

void CCells::TakeOver(CCells& other)
{
    if (&other == this)
        return;
    DeleteChain(m_head);
    m_width = other.m_width;
    m_height = other.m_height;
    m_head = other.m_head;
    m_tail = other.m_tail;
    other.m_head = other.m_tail = nullptr;
}

} // namespace torvo
