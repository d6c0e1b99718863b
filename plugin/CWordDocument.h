#pragma once
// A Word document (.docx) written by the program itself: paragraphs of formatted runs, inline
// pictures, tables with fixed column widths and page breaks, built through a selection the way a
// report is typed into a word processor, then packaged as a ZIP of WordprocessingML parts.
#include "report/ReportImage.h"

#include <string>
#include <string_view>
#include <vector>

namespace torvo
{

class CWordDocument
{
  public:
    // Report millimetres to points, as report pages and tables are sized in Word.
    static constexpr float kPointsPerMm = 2.85f;

    CWordDocument();

    // Letter or A4, margins in millimetres.
    void SetPageSetup(int letter, float left, float top, float right, float bottom);
    void SetOrientation(int landscape);
    // The font of the text typed from now on; style bits 1 bold, 2 italic, 4 underline.
    void SetFont(std::u16string_view family, float points, int style);
    // The alignment of the paragraph at the selection (report codes: 0 left, 1 right, 2 centre,
    // 3 justified, which is written left-aligned); paragraphs started later keep it.
    void SetAlignment(int alignment);
    void TypeText(std::u16string_view text);
    // Ends the paragraph at the selection and starts the next one.
    void TypeParagraph();
    // The selection goes to the end of the document, after the last table.
    void MoveToEnd();
    // A page break at the end of the document: what follows starts a new page.
    void InsertPageBreak();
    // A table at the end of the document; widths and heights in millimetres (`columns` and `rows`
    // values), table alignment 0 left, 1 right, 2 centre. The selection stays where it was.
    void AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights, int alignment);
    // The selection goes to the start of a cell of the last table (1-based); outside it: no change.
    void SelectCell(int row, int column);
    // The picture inline at the selection, at a size in millimetres. False for an invalid image.
    bool InsertPicture(const ReportImage& image, float width, float height);

    // The whole .docx file; false with `error` set when it could not be made.
    bool Package(std::string& bytes, std::string& error) const;
    // Package, then written through a temporary file in the same folder that replaces `path`;
    // `errorNumber`, when given, gets the errno value of a failed write.
    bool SaveAs(const std::string& path, std::string& error, int* errorNumber = nullptr) const;

    // The main part, word/document.xml.
    std::string DocumentXml() const;

  private:
    struct Font {
        std::u16string family;
        float points = 12.0f;
        int style = 0;
    };
    struct Run {
        std::u16string text;
        Font font;
        int picture = -1; // index into m_pictures, or -1 for text
    };
    struct Paragraph {
        const char* alignment = "left";
        Font mark; // the font of the paragraph's end, which sizes an empty paragraph
        bool pageBreakBefore = false;
        std::vector<Run> runs;
    };
    struct Cell {
        std::vector<Paragraph> paragraphs;
    };
    struct Table {
        int rows = 0, columns = 0;
        std::vector<float> widths, heights; // mm
        const char* alignment = "left";
        std::vector<Cell> cells; // row by row
    };
    struct Block {
        bool isTable = false;
        Paragraph paragraph;
        Table table;
    };
    struct Picture {
        std::string png;
        float width = 0, height = 0; // mm
    };

    // The paragraph at the selection, started when there is none yet.
    Paragraph& Current();
    Paragraph NewParagraph();
    void WriteParagraph(std::string& xml, const Paragraph& p) const;
    void WriteTable(std::string& xml, const Table& t) const;
    void WriteRun(std::string& xml, const Run& run) const;

    std::vector<Block> m_body;
    std::vector<Picture> m_pictures;
    Font m_font;
    const char* m_alignment = "left";
    // Selection: the end of the body, or a cell of the last table.
    int m_cellRow = -1, m_cellColumn = -1;
    int m_lastTable = -1; // index of the last table in m_body
    int m_letter = 0;
    int m_landscape = 0;
    float m_margins[4] = {10, 10, 10, 10}; // left, top, right, bottom
};

} // namespace torvo
