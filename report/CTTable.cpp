#include "report/CTTable.h"

#include "report/CNewPage.h"
#include "report/ReportPageState.h"

namespace torvo
{

CCells* CTTable::GetCell(int row, int column)
{
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
        return nullptr;
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(column)].get();
}

void CTTable::CreateTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                          int alignment)
{
    rows_ = rows > 0 ? rows : 0;
    columns_ = columns > 0 ? columns : 0;
    columnWidths_.assign(static_cast<size_t>(columns_), 0.0f);
    rowHeights_.assign(static_cast<size_t>(rows_), 0.0f);
    const bool sized = columnWidths && rowHeights;
    if (sized) {
        columnWidths_.assign(columnWidths, columnWidths + columns_);
        rowHeights_.assign(rowHeights, rowHeights + rows_);
    }
    cells_.clear();
    cells_.resize(static_cast<size_t>(rows_));
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            auto cell = std::make_unique<CCells>();
            if (sized) {
                cell->SetSize(columnWidths_[static_cast<size_t>(c)], rowHeights_[static_cast<size_t>(r)]);
                cell->SetFormat(family_, size_, style_, 0);
            }
            cells_[static_cast<size_t>(r)].push_back(std::move(cell));
        }
    }
    totalWidth_ = 0.0f;
    for (float w : columnWidths_)
        totalWidth_ += w;
    alignment_ = alignment;
    selectedRow_ = selectedColumn_ = 0;
}

void CTTable::SetFormat(int family, float size, int style, int alignment)
{
    family_ = family;
    size_ = size;
    style_ = style;
    paragraphAlignment_ = alignment; // kept; new cells start left-aligned
}

void CTTable::SelectCell(int row, int column)
{
    if (GetCell(row, column)) {
        selectedRow_ = row;
        selectedColumn_ = column;
    }
}

void CTTable::AddCellText(std::u16string_view text)
{
    if (CCells* cell = Selected())
        cell->AddText(text);
}

void CTTable::AddCellPicture(const ReportImage* image, float width, float height, int alignment)
{
    if (CCells* cell = Selected())
        cell->AddPicture(image, width, height, alignment);
}

void CTTable::NewCellParagraph()
{
    if (CCells* cell = Selected())
        cell->NewParagraph();
}

void CTTable::SetFontFamily(int family)
{
    if (CCells* cell = Selected())
        cell->SetFontFamily(family);
}

void CTTable::SetFontStyle(int style)
{
    if (CCells* cell = Selected())
        cell->SetFontStyle(style);
}

void CTTable::SetFontSize(float points)
{
    if (CCells* cell = Selected())
        cell->SetFontSize(points);
}

void CTTable::SetAlignment(int alignment)
{
    if (CCells* cell = Selected())
        cell->SetAlignment(alignment);
}

void CTTable::PrepareLayout()
{
    for (auto& row : cells_)
        for (auto& cell : row)
            cell->PrepareLayout();
}

CTTable* CTTable::SplitBefore(int row)
{
    rowsOnPage_ = row;
    float height = 0.0f;
    for (int r = 0; r < row; ++r)
        height += rowHeights_[static_cast<size_t>(r)];
    SetHeight(height);
    SetLaidOut(1);
    CNewPage* pageBreak = MakeLaidOutPageBreak();
    auto* further = new CTTable;
    further->SetLaidOut(1);
    SetNext(pageBreak);
    pageBreak->SetNext(further);
    return further;
}

float CTTable::Layout(IReportMeasurer& g, float, float y, float limit)
{
    for (auto& row : cells_)
        for (auto& cell : row)
            cell->Layout(g);
    SetLaidOut(1);
    if (rows_ == 0) {
        SetHeight(0.0f);
        return y;
    }
    CPrintObject* next = Next();
    if (limit > 0.0f && y + rowHeights_[0] > limit) {
        // Not even the first row fits: the whole table moves, this object marks the page break.
        moved_ = 1;
        rowsOnPage_ = 0;
        auto* continuation = new CTTable;
        continuation->SetLaidOut(1);
        SetNext(continuation);
        return continuation->ContinueFrom(0, *this, next, limit);
    }
    rowsOnPage_ = 1;
    float current = y + rowHeights_[0];
    for (int r = 1; r < rows_; ++r) {
        const float h = rowHeights_[static_cast<size_t>(r)];
        if (limit > 0.0f && current + h > limit)
            return SplitBefore(r)->ContinueFrom(r, *this, next, limit);
        ++rowsOnPage_;
        current += h;
    }
    SetHeight(current - y);
    return current;
}

float CTTable::ContinueFrom(int firstRow, CTTable& source, CPrintObject* next, float limit)
{
    // Iterative, so that a table over many pages does not nest calls per page.
    CTTable* part = this;
    CTTable* from = &source;
    for (;;) {
        part->columns_ = from->columns_;
        part->columnWidths_ = from->columnWidths_;
        part->totalWidth_ = from->totalWidth_;
        // The continuation keeps the table's placement and format, so that it lines up on every page.
        part->alignment_ = from->alignment_;
        part->family_ = from->family_;
        part->size_ = from->size_;
        part->style_ = from->style_;
        part->paragraphAlignment_ = from->paragraphAlignment_;
        part->rows_ = from->rows_ - firstRow;
        part->rowHeights_.assign(from->rowHeights_.begin() + firstRow, from->rowHeights_.end());
        part->cells_.clear();
        part->cells_.resize(static_cast<size_t>(part->rows_));
        for (int r = 0; r < part->rows_; ++r) {
            for (int c = 0; c < part->columns_; ++c) {
                auto cell = std::make_unique<CCells>();
                cell->TakeOver(*from->cells_[static_cast<size_t>(firstRow + r)][static_cast<size_t>(c)]);
                part->cells_[static_cast<size_t>(r)].push_back(std::move(cell));
            }
        }
        part->SetLaidOut(1);

        const float top = PageState().Top();
        float current = top;
        int fit = 0;
        if (part->rows_ > 0 && limit < top + part->rowHeights_[0]) {
            // A row taller than the page is cut to the page; its cells draw only within it.
            const float room = limit - top;
            part->rowHeights_[0] = room;
            for (int c = 0; c < part->columns_; ++c)
                part->cells_[0][static_cast<size_t>(c)]->SetSize(part->columnWidths_[static_cast<size_t>(c)],
                                                                 room);
            fit = 1;
            current = limit;
        } else {
            while (fit < part->rows_ && current + part->rowHeights_[static_cast<size_t>(fit)] <= limit)
                current += part->rowHeights_[static_cast<size_t>(fit++)];
            if (fit == 0 && part->rows_ > 0) // a height that compares with nothing: place it anyway
                current += part->rowHeights_[static_cast<size_t>(fit++)];
        }
        if (fit == part->rows_) {
            part->rowsOnPage_ = fit;
            part->SetHeight(current - top);
            part->SetNext(next);
            return current;
        }
        CTTable* further = part->SplitBefore(fit);
        from = part;
        part = further;
        firstRow = fit;
    }
}

float CTTable::Draw(IReportCanvas& g, float x, float y, float width, float)
{
    if (moved_)
        return y;
    float left = x;
    if (alignment_ == 1)
        left = x + width - totalWidth_;
    else if (alignment_ == 2)
        left = x + (width - totalWidth_) * 0.5f;
    float rowY = y;
    for (int r = 0; r < rowsOnPage_ && r < rows_; ++r) {
        float cellX = left;
        for (int c = 0; c < columns_; ++c) {
            cells_[static_cast<size_t>(r)][static_cast<size_t>(c)]->Draw(g, cellX, rowY);
            cellX += columnWidths_[static_cast<size_t>(c)];
        }
        rowY += rowHeights_[static_cast<size_t>(r)];
    }
    return rowY;
}

} // namespace torvo
