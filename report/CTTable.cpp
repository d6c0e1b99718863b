/*
 * Builds a grid of cells, sends text, pictures and font settings to the selected cell, and splits
 * the grid across pages during layout. Layout lays out every cell and then counts the rows that
 * fit below y. When a row does not fit, the rest of the chain is taken off, SplitBefore inserts a
 * page break and a new table after this one, and ContinueFrom moves the remaining rows' cells into
 * that table. This repeats page by page until the last part, which gets the taken-off chain back.
 * Draw then draws only each part's m_rowsOnPage rows, and a part marked as moved draws nothing.
 */
#include "report/CTTable.h"

#include "report/CNewPage.h"

namespace torvo
{

CCells* CTTable::GetCell(int row, int column)
{
    // Both bounds are checked, so a call before CreateTable, or on a table of zero rows or
    // columns, gets null.
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return nullptr;
    return m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)].get();
}

void CTTable::CreateTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                          int alignment)
{
    // Negative counts become 0. That leaves an empty table whose selected cell is null, so the
    // editing calls below then do nothing.
    m_rows = rows > 0 ? rows : 0;
    m_columns = columns > 0 ? columns : 0;
    m_columnWidths.assign(static_cast<size_t>(m_columns), 0.0f);
    m_rowHeights.assign(static_cast<size_t>(m_rows), 0.0f);
    // Both arrays are needed. With either one missing, widths and heights stay 0, cells are
    // neither sized nor formatted, and the total width is 0. Given arrays must hold at least
    // `columns` and `rows` entries.
    const bool sized = columnWidths && rowHeights;
    if (sized) {
        m_columnWidths.assign(columnWidths, columnWidths + m_columns);
        m_rowHeights.assign(rowHeights, rowHeights + m_rows);
    }
    m_cells.clear();
    m_cells.resize(static_cast<size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            auto cell = std::make_unique<CCells>();
            if (sized) {
                cell->SetSize(m_columnWidths[static_cast<size_t>(c)], m_rowHeights[static_cast<size_t>(r)]);
                // Cells take the format last given by SetFormat, so SetFormat must come before
                // CreateTable to reach them.
                cell->SetFormat(m_family, m_size, m_style, 0);
            }
            m_cells[static_cast<size_t>(r)].push_back(std::move(cell));
        }
    }
    // Example: widths 30, 50 and 70 give a total of 150, which Draw uses to align the table.
    m_totalWidth = 0.0f;
    for (float w : m_columnWidths)
        m_totalWidth += w;
    m_alignment = alignment;
    // Selection returns to the top-left cell of the new grid.
    m_selectedRow = m_selectedColumn = 0;
}

void CTTable::SetFormat(int family, float size, int style, int alignment)
{
    m_family = family;
    m_size = size;
    m_style = style;
    m_paragraphAlignment = alignment; // kept; new cells start left-aligned
}

void CTTable::SelectCell(int row, int column)
{
    if (GetCell(row, column)) {
        m_selectedRow = row;
        m_selectedColumn = column;
    }
}

void CTTable::AddCellText(std::u16string_view text)
{
    // Each editing call below goes to the selected cell only; on a table without cells it does
    // nothing.
    if (CCells* cell = Selected())
        cell->AddText(text);
}

void CTTable::AddCellPicture(const SharedReportImage& image, float width, float height, int alignment)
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
    for (auto& row : m_cells)
        for (auto& cell : row)
            cell->PrepareLayout();
}

CTTable* CTTable::SplitBefore(int row)
{
    // Rows from `row` on stay in this part's grid but are not drawn, since Draw stops at
    // m_rowsOnPage. Example: heights 10, 20 and 30 split before row 2 give this part a height of
    // 30.
    m_rowsOnPage = row;
    float height = 0.0f;
    for (int r = 0; r < row; ++r)
        height += m_rowHeights[static_cast<size_t>(r)];
    SetHeight(height);
    SetLaidOut(1);
    auto further = std::make_unique<CTTable>();
    further->SetLaidOut(1);
    CTTable* part = further.get();
    // This part is followed by a page break and then the new part. Callers take the old successor
    // with TakeNext first and hand it to the last part, so the rest of the report stays attached.
    SetNext(MakeLaidOutPageBreak())->SetNext(std::move(further));
    return part;
}

float CTTable::Layout(ReportLayoutContext& context, IReportMeasurer& g, float, float y, float limit)
{
    // Every cell is laid out first, before any of them is handed to a continuation.
    for (auto& row : m_cells)
        for (auto& cell : row)
            cell->Layout(context, g);
    SetLaidOut(1);
    if (m_rows == 0) {
        SetHeight(0.0f);
        return y;
    }
    // A limit of 0 or less means there is no page end, and every row is placed.
    if (limit > 0.0f && y + m_rowHeights[0] > limit) {
        // Not even the first row fits: the whole table moves, this object marks the page break.
        m_moved = 1;
        m_rowsOnPage = 0;
        std::unique_ptr<CPrintObject> next = TakeNext();
        auto moved = std::make_unique<CTTable>();
        moved->SetLaidOut(1);
        CTTable* continuation = moved.get();
        SetNext(std::move(moved));
        // The continuation receives all rows from row 0 and is laid out from the next page's top;
        // this object then draws nothing.
        return continuation->ContinueFrom(context, 0, *this, std::move(next), limit);
    }
    m_rowsOnPage = 1;
    float current = y + m_rowHeights[0];
    for (int r = 1; r < m_rows; ++r) {
        const float h = m_rowHeights[static_cast<size_t>(r)];
        // Example: with y 250, limit 277 and heights 10, 20, 30, row 0 ends at 260 and row 1 would
        // end at 280, so the table splits before row 1 with one row on this page.
        if (limit > 0.0f && current + h > limit) {
            std::unique_ptr<CPrintObject> next = TakeNext();
            return SplitBefore(r)->ContinueFrom(context, r, *this, std::move(next), limit);
        }
        ++m_rowsOnPage;
        current += h;
    }
    // The height is the span from y down to the end of the last row.
    SetHeight(current - y);
    return current;
}

float CTTable::ContinueFrom(const ReportLayoutContext& context, int firstRow, CTTable& source,
                            std::unique_ptr<CPrintObject> next, float limit)
{
    // Iterative, so that a table over many pages does not nest calls per page.
    CTTable* part = this;
    CTTable* from = &source;
    for (;;) {
        part->m_columns = from->m_columns;
        part->m_columnWidths = from->m_columnWidths;
        part->m_totalWidth = from->m_totalWidth;
        // The continuation keeps the table's placement and format, so that it lines up on every page.
        part->m_alignment = from->m_alignment;
        part->m_family = from->m_family;
        part->m_size = from->m_size;
        part->m_style = from->m_style;
        part->m_paragraphAlignment = from->m_paragraphAlignment;
        // Only rows from firstRow on are kept; with heights 10, 20, 30 and firstRow 1, the part
        // holds 20 and 30.
        part->m_rows = from->m_rows - firstRow;
        part->m_rowHeights.assign(from->m_rowHeights.begin() + firstRow, from->m_rowHeights.end());
        part->m_cells.clear();
        part->m_cells.resize(static_cast<size_t>(part->m_rows));
        for (int r = 0; r < part->m_rows; ++r) {
            for (int c = 0; c < part->m_columns; ++c) {
                auto cell = std::make_unique<CCells>();
                // Each new cell is filled by TakeOver from the matching cell of the part before.
                cell->TakeOver(*from->m_cells[static_cast<size_t>(firstRow + r)][static_cast<size_t>(c)]);
                part->m_cells[static_cast<size_t>(r)].push_back(std::move(cell));
            }
        }
        part->SetLaidOut(1);

        // Each continuation starts at the top of a page, below the title.
        const float top = context.page.Top();
        float current = top;
        int fit = 0;
        if (part->m_rows > 0 && limit < top + part->m_rowHeights[0]) {
            // A row taller than the page is cut to the page; its cells draw only within it.
            const float room = limit - top;
            part->m_rowHeights[0] = room;
            for (int c = 0; c < part->m_columns; ++c)
                part->m_cells[0][static_cast<size_t>(c)]->SetSize(
                    part->m_columnWidths[static_cast<size_t>(c)], room);
            fit = 1;
            current = limit;
        } else {
            // Rows are added while they end at or above the limit. With top 0, limit 40 and
            // heights 20, 30, only the first fits and the part splits before the second.
            while (fit < part->m_rows && current + part->m_rowHeights[static_cast<size_t>(fit)] <= limit)
                current += part->m_rowHeights[static_cast<size_t>(fit++)];
            if (fit == 0 && part->m_rows > 0) // a height that compares with nothing: place it anyway
                current += part->m_rowHeights[static_cast<size_t>(fit++)];
        }
        // The last part gets back the successor taken off in Layout.
        if (fit == part->m_rows) {
            part->m_rowsOnPage = fit;
            part->SetHeight(current - top);
            part->SetNext(std::move(next));
            return current;
        }
        // The split part becomes the source of the next pass, and its row numbers count from its
        // own first row.
        CTTable* further = part->SplitBefore(fit);
        from = part;
        part = further;
        firstRow = fit;
    }
}

float CTTable::Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y, float width, float)
{
    // A moved table only marks the page break; its rows are drawn by the continuation.
    if (m_moved)
        return y;
    float left = x;
    // Alignment 1 puts the table at the right edge and 2 centres it; any other value keeps it at
    // x. Example: width 190 and total 150, centred, give left = x + 20.
    if (m_alignment == 1)
        left = x + width - m_totalWidth;
    else if (m_alignment == 2)
        left = x + (width - m_totalWidth) * 0.5f;
    float rowY = y;
    // Only this page's rows are drawn, and the return value is the y just below the last drawn
    // row.
    for (int r = 0; r < m_rowsOnPage && r < m_rows; ++r) {
        float cellX = left;
        for (int c = 0; c < m_columns; ++c) {
            m_cells[static_cast<size_t>(r)][static_cast<size_t>(c)]->Draw(context, g, cellX, rowY);
            // Framed like the same table in a word-processor document.
            g.DrawFrame(cellX, rowY, m_columnWidths[static_cast<size_t>(c)],
                        m_rowHeights[static_cast<size_t>(r)]);
            cellX += m_columnWidths[static_cast<size_t>(c)];
        }
        rowY += m_rowHeights[static_cast<size_t>(r)];
    }
    return rowY;
}

} // namespace torvo
