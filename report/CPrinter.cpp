#include "report/CPrinter.h"

#include "report/CNewPage.h"
#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CTTable.h"
#include "report/ReportPageState.h"

#include <mutex>

namespace torvo
{
namespace
{

constexpr float kA4Long = 297.0f, kA4Short = 210.0f;
constexpr float kLetterLong = 279.4f, kLetterShort = 215.9f;

IReportDevice*& InstalledDevice()
{
    static IReportDevice* device = nullptr;
    return device;
}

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

std::u16string& ReportPrinterName()
{
    static std::u16string name;
    return name;
}

std::u16string& ReportDocumentName()
{
    static std::u16string name = u"Velora Torvo";
    return name;
}

void SetReportDevice(IReportDevice* device)
{
    InstalledDevice() = device;
}

IReportDevice* ReportDevice()
{
    return InstalledDevice();
}

CPrinter::CPrinter()
{
    ReportPageState& page = PageState();
    page = ReportPageState{};
}

CPrinter::~CPrinter()
{
    DeleteChain(head_);
}

void CPrinter::Append(CPrintObject* object)
{
    AppendToChain(head_, tail_, object);
}

void CPrinter::SetFontFamily(int slot)
{
    if (titleMode_)
        return title_.SetFontFamily(slot);
    family_ = slot;
    if (tail_)
        tail_->SetFontFamily(slot);
}

void CPrinter::SetFontStyle(int style)
{
    if (titleMode_)
        return title_.SetFontStyle(style);
    style_ = style;
    if (tail_)
        tail_->SetFontStyle(style);
}

void CPrinter::SetFontSize(float points)
{
    if (titleMode_)
        return title_.SetFontSize(points);
    size_ = points;
    if (tail_)
        tail_->SetFontSize(points);
}

void CPrinter::SetAlignment(int alignment)
{
    if (titleMode_)
        return title_.SetAlignment(alignment);
    alignment_ = alignment;
    if (tail_)
        tail_->SetAlignment(alignment);
}

void CPrinter::NewParagraph()
{
    if (titleMode_)
        return title_.NewParagraph();
    if (tableMode_)
        return tail_->NewCellParagraph();
    if (pending_)
        Append(MakeParagraph(family_, size_, style_, alignment_));
    pending_ = 1;
}

void CPrinter::AddLine(std::u16string_view text)
{
    if (titleMode_)
        return title_.AddText(text);
    if (tableMode_)
        return tail_->AddCellText(text);
    if (!head_) {
        Append(MakeParagraph(family_, size_, style_, alignment_));
    } else if (pending_) {
        Append(MakeParagraph(family_, size_, style_, alignment_));
        pending_ = 0;
    }
    tail_->AddText(text);
}

void CPrinter::AddText(std::u16string_view text)
{
    ForEachTextLine(
        text, [this](std::u16string_view line) { AddLine(line); }, [this] { NewParagraph(); });
}

void CPrinter::AddPicture(const ReportImage* image, float width, float height, int alignment)
{
    if (titleMode_)
        return title_.AddPicture(image, width, height, alignment);
    if (tableMode_)
        return tail_->AddCellPicture(image, width, height, alignment);
    auto* picture = new CPicture;
    picture->SetPicture(image, width, height, alignment);
    Append(picture);
    pending_ = 1;
}

void CPrinter::AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                        int alignment)
{
    if (titleMode_)
        return title_.AddTable(rows, columns, columnWidths, rowHeights, alignment);
    if (tableMode_)
        return;
    auto* table = new CTTable;
    table->SetFormat(family_, size_, style_, alignment_);
    table->CreateTable(rows, columns, columnWidths, rowHeights, alignment);
    Append(table);
    tableMode_ = 1;
}

void CPrinter::EndTable()
{
    if (titleMode_)
        return title_.EndTable();
    tableMode_ = 0;
    pending_ = 1;
}

void CPrinter::SelectCell(int row, int column)
{
    if (titleMode_)
        return title_.SelectCell(row, column);
    if (tableMode_)
        tail_->SelectCell(row, column);
}

void CPrinter::BeginPageTitle()
{
    if (title_.HasContent())
        title_.Clear();
    titleMode_ = 1;
}

void CPrinter::EndPageTitle()
{
    titleMode_ = 0;
}

void CPrinter::NewPage(int orientation)
{
    if (titleMode_)
        return;
    if (tableMode_)
        EndTable();
    Append(new CNewPage(orientation));
    pending_ = 1;
}

void CPrinter::SetPageSetup(int letter, int landscape, float left, float top, float right, float bottom)
{
    if (head_)
        return;
    letter_ = letter ? 1 : 0;
    landscape_ = landscape ? 1 : 0;
    leftMargin_ = left;
    topMargin_ = top;
    rightMargin_ = right;
    bottomMargin_ = bottom;
    ReportPageState& page = PageState();
    page.longSide = letter_ ? kLetterLong : kA4Long;
    page.shortSide = letter_ ? kLetterShort : kA4Short;
    page.leftMargin = left;
    page.topMargin = top;
    page.landscape = landscape_;
}

int CPrinter::Print()
{
    IReportDevice* device = ReportDevice();
    return device ? Print(*device) : 0;
}

int CPrinter::Print(IReportDevice& device)
{
    // The page state and the font cache belong to the whole process: one job at a time.
    static std::mutex jobLock;
    std::lock_guard<std::mutex> lock(jobLock);

    if (!head_ || ReportPrinterName().empty() || printed_)
        return 0;
    if (!device.Open(ReportPrinterName(), letter_ != 0))
        return 0;
    if (!device.BeginDocument(ReportDocumentName()))
        return 0;
    printed_ = 1; // layout rewrites the chain; a document is laid out and printed once

    ReportPageState& page = PageState();
    page = ReportPageState{};
    page.longSide = letter_ ? kLetterLong : kA4Long;
    page.shortSide = letter_ ? kLetterShort : kA4Short;
    page.leftMargin = leftMargin_;
    page.topMargin = topMargin_;
    page.landscape = landscape_;

    float width = 0.0f;
    float limit = 0.0f;
    auto measurePage = [&] {
        width = (page.landscape ? page.longSide : page.shortSide) - page.leftMargin - rightMargin_;
        limit = (page.landscape ? page.shortSide : page.longSide) - page.topMargin - bottomMargin_;
    };
    auto switchOrientation = [&](int orientation) {
        if (orientation != 0) {
            page.landscape = orientation == 1 ? 0 : 1;
            measurePage();
        }
    };
    measurePage();

    FontCollection().Clear();
    IReportCanvas* g = &device.Canvas();
    if (title_.HasContent())
        title_.Measure(*g, page.shortSide - page.leftMargin - rightMargin_,
                       page.longSide - page.leftMargin - rightMargin_, &page.titleHeightPortrait,
                       &page.titleHeightLandscape);

    // Layout pass: splits insert page breaks and continuations, born laid out.
    float y = 0.0f;
    for (CPrintObject* o = head_; o; o = o->Next()) {
        if (o->IsPageBreak()) {
            switchOrientation(o->GetOrientation());
            if (!o->IsLaidOut())
                y = page.Top();
        } else if (!o->IsLaidOut()) {
            o->PrepareLayout();
            y = o->Layout(*g, width, y, limit);
        }
    }

    // Drawing pass.
    page.landscape = landscape_;
    measurePage();
    auto startPage = [&] {
        g = &device.Canvas();
        g->SetTransform(PageTransform(page));
        y = 0.0f;
        if (title_.HasContent()) {
            y = page.Top();
            title_.Draw(*g, page.landscape, width);
        }
    };
    startPage();
    int result = 1;
    for (CPrintObject* o = head_; o; o = o->Next()) {
        if (o->IsPageBreak()) {
            if (page.landscape)
                g->SetTransform(ReportTransform{});
            switchOrientation(o->GetOrientation());
            if (!device.NewPage()) {
                result = 0;
                break;
            }
            startPage();
        } else {
            page.rotatePictures = page.landscape && o->IsPicture();
            y = o->Draw(*g, 0.0f, y, width, -1.0f);
            page.rotatePictures = 0;
        }
    }
    if (!device.EndDocument())
        result = 0;
    FontCollection().Clear();
    return result;
}

} // namespace torvo
