#include "report/CCells.h"

#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/ReportPageState.h"

namespace torvo
{

CCells::~CCells()
{
    DeleteChain(head_);
}

void CCells::Append(CPrintObject* object)
{
    AppendToChain(head_, tail_, object);
}

void CCells::AddText(std::u16string_view text)
{
    if (!head_) {
        Append(MakeParagraph(family_, size_, style_, alignment_));
    } else if (pending_) {
        Append(MakeParagraph(family_, size_, style_, alignment_));
        pending_ = 0;
    }
    tail_->AddText(text);
}

void CCells::NewParagraph()
{
    if (pending_)
        Append(MakeParagraph(family_, size_, style_, alignment_));
    pending_ = 1;
}

void CCells::AddPicture(const ReportImage* image, float width, float height, int alignment)
{
    auto* picture = new CPicture;
    picture->SetPicture(image, width, height, alignment);
    Append(picture);
    pending_ = 1;
}

void CCells::SetAlignment(int alignment)
{
    alignment_ = alignment;
    if (tail_)
        tail_->SetAlignment(alignment);
}

void CCells::SetFontSize(float points)
{
    size_ = points;
    if (tail_)
        tail_->SetFontSize(points);
}

void CCells::SetFontStyle(int style)
{
    style_ = style;
    if (tail_)
        tail_->SetFontStyle(style);
}

void CCells::SetFontFamily(int family)
{
    family_ = family;
    if (tail_)
        tail_->SetFontFamily(family);
}

void CCells::SetSize(float width, float height)
{
    width_ = width;
    height_ = height;
}

void CCells::SetFormat(int family, float size, int style, int alignment)
{
    family_ = family;
    size_ = size;
    style_ = style;
    alignment_ = alignment;
}

void CCells::PrepareLayout()
{
    for (CPrintObject* o = head_; o; o = o->Next())
        o->PrepareLayout();
}

void CCells::Layout(IReportMeasurer& g)
{
    float y = 0.0f;
    for (CPrintObject* o = head_; o; o = o->Next()) {
        y = o->Layout(g, width_, y, 0.0f);
        if (y >= height_) {
            DeleteChain(o->Next());
            o->SetNext(nullptr);
            tail_ = o;
            break;
        }
    }
}

void CCells::Draw(IReportCanvas& g, float x, float y)
{
    ReportPageState& page = PageState();
    g.SetClip(x, y, width_, height_);
    float current = y;
    for (CPrintObject* o = head_; o; o = o->Next()) {
        if (o->IsPicture() && page.landscape) {
            page.rotatePictures = 1;
            page.cellClipX = page.shortSide - page.topMargin - y - height_;
            page.cellClipY = x + page.leftMargin;
            page.cellClipWidth = height_;
            page.cellClipHeight = width_;
            current = o->Draw(g, x, current, width_, height_);
            g.SetClip(x, y, width_, height_);
            page.rotatePictures = 0;
            page.cellClipX = page.cellClipY = page.cellClipWidth = page.cellClipHeight = 0.0f;
        } else {
            current = o->Draw(g, x, current, width_, height_);
        }
    }
    g.ResetClip();
}

void CCells::TakeOver(CCells& other)
{
    if (&other == this)
        return;
    DeleteChain(head_);
    width_ = other.width_;
    height_ = other.height_;
    head_ = other.head_;
    tail_ = other.tail_;
    other.head_ = other.tail_ = nullptr;
}

} // namespace torvo
