#pragma once
// The report document: built with a few operations (fonts, alignment, text, paragraph breaks,
// pictures, tables, a page title, page breaks with orientation, page setup), then laid out in
// millimetres and printed once to the report printer. Landscape pages are printed on portrait paper
// by turning the drawing. Each document lays itself out in a layout context of its own, so that
// documents may be printed on several threads at once.
#include "report/CPageTitle.h"
#include "report/CPrintObject.h"
#include "report/IReportDevice.h"

#include <string>

namespace torvo
{

// What a print job is sent as, given by whoever prints.
struct PrintJob {
    // The printer the report goes to: empty when there is none.
    std::u16string printerName;
    // The name the job carries: the program's title.
    std::u16string documentName = u"Velora Torvo";
};

class CPrinter
{
  public:
    CPrinter() = default;
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;
    virtual ~CPrinter() = default;

    void SetFontFamily(int slot);
    void SetFontStyle(int style);
    void SetFontSize(float points);
    void SetAlignment(int alignment);
    void NewParagraph();
    // Every newline ends a paragraph.
    void AddText(std::u16string_view text);
    // The report keeps a copy of the image (none: no picture), one for a picture that repeats the one
    // added before it, as a picture on every page does.
    void AddPicture(const ReportImage* image, float width, float height, int alignment);
    // Centred: the plug-in's reports place every picture so.
    void AddPicture(const ReportImage* image, float width, float height)
    {
        AddPicture(image, width, height, 2);
    }
    // `columnWidths` holds `columns` values, `rowHeights` `rows`.
    void AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights, int alignment);
    // The plug-in's 4 x 4 table, left-aligned.
    void AddTable(const float* columnWidths, const float* rowHeights)
    {
        AddTable(4, 4, columnWidths, rowHeights, 0);
    }
    void EndTable();
    void SelectCell(int row, int column);
    void BeginPageTitle();
    void EndPageTitle();
    // 0 keeps the orientation, 1 portrait, 2 landscape.
    void NewPage(int orientation);
    // Only while the document is empty.
    void SetPageSetup(int letter, int landscape, float left, float top, float right, float bottom);
    // A4 portrait: the plug-in's reports.
    void SetPageSetup(float left, float top, float right, float bottom)
    {
        SetPageSetup(0, 0, left, top, right, bottom);
    }

    // Prints to the job's printer through the device: 1 printed, 0 not (empty document, no printer
    // name, the printer cannot be used, or printed before).
    int Print(IReportDevice& device, const PrintJob& job);

    const CPrintObject* First() const { return m_chain.First(); }
    const CPageTitle& PageTitle() const { return m_title; }
    int InTableMode() const { return m_tableMode; }
    int InTitleMode() const { return m_titleMode; }
    int IsLandscape() const { return m_landscape; }
    int IsLetter() const { return m_letter; }
    float LeftMargin() const { return m_leftMargin; }
    float TopMargin() const { return m_topMargin; }
    float RightMargin() const { return m_rightMargin; }
    float BottomMargin() const { return m_bottomMargin; }

  private:
    void AddLine(std::u16string_view text);
    SharedReportImage Keep(const ReportImage* image);

    // Set up by Print(); first, so that it outlives the laid-out objects that point into it.
    ReportLayoutContext m_layout;
    CPageTitle m_title;
    int m_tableMode = 0;
    float m_rightMargin = 10.0f;
    float m_bottomMargin = 10.0f;
    int m_alignment = 0;
    int m_style = 0;
    float m_size = 12.0f;
    int m_family = 0;
    int m_pending = 0;
    PrintChain m_chain;
    int m_landscape = 0;
    int m_letter = 0;
    int m_titleMode = 0;
    // The page setup is also kept here, so that a document prints with its own setup even when
    // another document was built meanwhile.
    float m_leftMargin = 10.0f;
    float m_topMargin = 10.0f;
    int m_printed = 0;
    // The last picture added, shared by the next one when that shows the same.
    SharedReportImage m_lastImage;
};

} // namespace torvo
