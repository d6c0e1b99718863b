#include "report/CPicture.h"

#include "report/CNewPage.h"
#include "report/ReportPageState.h"

namespace torvo
{

void CPicture::SetPicture(const ReportImage* image, float width, float height, int alignment)
{
    image_ = image ? std::make_unique<ReportImage>(*image) : nullptr;
    width_ = width;
    height_ = height;
    alignment_ = alignment;
}

float CPicture::Layout(IReportMeasurer&, float, float y, float limit)
{
    SetLaidOut(1);
    if (limit <= 0.0f || y + height_ <= limit) {
        SetHeight(height_);
        return y + height_;
    }
    // The picture goes to the next page; this object stays behind as the page break.
    moved_ = 1;
    auto* continuation = new CPicture;
    continuation->image_ = std::move(image_);
    continuation->width_ = width_;
    continuation->height_ = height_;
    continuation->alignment_ = alignment_;
    continuation->SetLaidOut(1);
    CPrintObject* next = Next();
    SetNext(continuation);

    const float top = PageState().Top();
    if (top + height_ <= limit) {
        continuation->SetHeight(height_);
        continuation->SetNext(next);
        return top + height_;
    }
    // Taller than a page: it takes the rest of this page, and what follows starts on a further one.
    continuation->SetHeight(limit - top);
    if (!next) {
        return limit;
    }
    CNewPage* pageBreak = MakeLaidOutPageBreak();
    continuation->SetNext(pageBreak);
    pageBreak->SetNext(next);
    return top;
}

float CPicture::Draw(IReportCanvas& g, float x, float y, float width, float)
{
    float left = x;
    if (alignment_ == 1)
        left = x + width - width_;
    else if (alignment_ == 2)
        left = x + (width - width_) * 0.5f;
    if (image_) {
        ReportPageState& page = PageState();
        if (!page.rotatePictures) {
            g.DrawImage(*image_, left, y, width_, height_, false);
        } else {
            // Drawn on the physical portrait sheet, turned, so that every landscape page shows the
            // stored image the same way.
            const ReportTransform saved = g.Transform();
            g.SetTransform(ReportTransform{});
            constexpr float kEpsilon = 1.1920929e-7f;
            if (page.cellClipWidth > kEpsilon && page.cellClipHeight > kEpsilon)
                g.SetClip(page.cellClipX, page.cellClipY, page.cellClipWidth, page.cellClipHeight);
            g.DrawImage(*image_, page.shortSide - page.topMargin - y - height_, page.leftMargin + left,
                        height_, width_, true);
            g.SetTransform(saved);
        }
    }
    return y + GetHeight();
}

} // namespace torvo
