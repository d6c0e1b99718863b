#include "report/CPicture.h"

#include "report/CNewPage.h"

namespace torvo
{

void CPicture::SetPicture(const SharedReportImage& image, float width, float height, int alignment)
{
    m_image = image;
    m_width = width;
    m_height = height;
    m_alignment = alignment;
}

float CPicture::Layout(ReportLayoutContext& context, IReportMeasurer&, float, float y, float limit)
{
    SetLaidOut(1);
    if (limit <= 0.0f || y + m_height <= limit) {
        SetHeight(m_height);
        return y + m_height;
    }
    // The picture goes to the next page; this object stays behind as the page break.
    m_moved = 1;
    auto moved = std::make_unique<CPicture>();
    moved->m_image = std::move(m_image);
    moved->m_width = m_width;
    moved->m_height = m_height;
    moved->m_alignment = m_alignment;
    moved->SetLaidOut(1);
    std::unique_ptr<CPrintObject> next = TakeNext();
    CPrintObject* continuation = SetNext(std::move(moved));

    const float top = context.page.Top();
    if (top + m_height <= limit) {
        continuation->SetHeight(m_height);
        continuation->SetNext(std::move(next));
        return top + m_height;
    }
    // Taller than a page: it takes the rest of this page, and what follows starts on a further one.
    continuation->SetHeight(limit - top);
    if (!next) {
        return limit;
    }
    continuation->SetNext(MakeLaidOutPageBreak())->SetNext(std::move(next));
    return top;
}

float CPicture::Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y, float width, float)
{
    float left = x;
    if (m_alignment == 1)
        left = x + width - m_width;
    else if (m_alignment == 2)
        left = x + (width - m_width) * 0.5f;
    if (m_image) {
        const ReportPageState& page = context.page;
        if (!page.rotatePictures) {
            g.DrawImage(*m_image, left, y, m_width, m_height, false);
        } else {
            // Drawn on the physical portrait sheet, turned, so that every landscape page shows the
            // stored image the same way.
            const ReportTransform saved = g.Transform();
            g.SetTransform(ReportTransform{});
            constexpr float kEpsilon = 1.1920929e-7f;
            if (page.cellClipWidth > kEpsilon && page.cellClipHeight > kEpsilon)
                g.SetClip(page.cellClipX, page.cellClipY, page.cellClipWidth, page.cellClipHeight);
            g.DrawImage(*m_image, page.shortSide - page.topMargin - y - m_height, page.leftMargin + left,
                        m_height, m_width, true);
            g.SetTransform(saved);
        }
    }
    return y + GetHeight();
}

} // namespace torvo
