#pragma once
// A grid with fixed column widths and row heights in millimetres. A table that does not fit on
// the page continues on the next page from the first row that does not fit.
#include "report/CCells.h"
#include "report/CPrintObject.h"

#include <memory>
#include <vector>

namespace torvo
{

class CTTable : public CPrintObject
{
  public:
    CTTable() = default;

    int IsPageBreak() const override { return m_moved; }
    float Draw(ReportLayoutContext& context, IReportCanvas& g, float x, float y, float width,
               float limit) override;
    void AddCellText(std::u16string_view text) override;
    void AddCellPicture(const SharedReportImage& image, float width, float height, int alignment) override;
    void NewCellParagraph() override;
    // Outside the table: nothing changes.
    void SelectCell(int row, int column) override;
    // Arrays of `columns` widths and `rows` heights; the table keeps its own copies. Without them
    // the cells have no size.
    void CreateTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                     int alignment) override;
    void SetFormat(int family, float size, int style, int alignment) override;
    void PrepareLayout() override;
    void SetFontFamily(int family) override;
    void SetFontStyle(int style) override;
    void SetFontSize(float points) override;
    void SetAlignment(int alignment) override;
    float Layout(ReportLayoutContext& context, IReportMeasurer& g, float width, float y,
                 float limit) override;

    // Lays out, from the top of the next page, the rows of `source` from `firstRow` on; this table is
    // the continuation that layout inserted.
    float ContinueFrom(const ReportLayoutContext& context, int firstRow, CTTable& source,
                       std::unique_ptr<CPrintObject> next, float limit);

    // The cell, or null outside the table.
    CCells* GetCell(int row, int column);
    const CCells* GetCell(int row, int column) const
    {
        return const_cast<CTTable*>(this)->GetCell(row, column);
    }
    int RowCount() const { return m_rows; }
    int ColumnCount() const { return m_columns; }
    int RowsOnPage() const { return m_rowsOnPage; }
    float TotalWidth() const { return m_totalWidth; }
    int GetTableAlignment() const { return m_alignment; }
    float ColumnWidth(int column) const { return m_columnWidths[static_cast<size_t>(column)]; }
    float RowHeight(int row) const { return m_rowHeights[static_cast<size_t>(row)]; }

  private:
    CCells* Selected() { return GetCell(m_selectedRow, m_selectedColumn); }
    // Splits before `row`: this part keeps the rows above, and a page break and a further part follow.
    CTTable* SplitBefore(int row);

    std::vector<std::vector<std::unique_ptr<CCells>>> m_cells;
    int m_selectedColumn = 0;
    int m_selectedRow = 0;
    int m_alignment = 0;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<float> m_columnWidths;
    std::vector<float> m_rowHeights;
    int m_style = 0;
    int m_paragraphAlignment = 0;
    float m_size = 12.0f;
    int m_family = 0;
    int m_rowsOnPage = 0;
    float m_totalWidth = 0.0f;
    int m_moved = 0;
};

} // namespace torvo
