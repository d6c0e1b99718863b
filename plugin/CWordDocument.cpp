/*
 * Builds a Word document in memory and writes it as a .docx package. The editing calls add
 * paragraph blocks, tables and picture runs to m_body and m_pictures. Where they land depends on a
 * selection, which is either the end of the body or a cell of the last table added. DocumentXml
 * turns the blocks into WordprocessingML in body order, ending with the page set-up. Package then
 * zips that XML with fixed content types, relationships and one PNG part per picture, using libzip
 * in memory. A picture's index in m_pictures links its run, its relationship id and its part name.
 */
#include "plugin/CWordDocument.h"

#include "platform/ReplacingFile.h"
#include "platform/Utf.h"
#include "plugin/PngImage.h"

#include <zip.h>

#include <cmath>
#include <memory>

namespace torvo
{
namespace
{

// A4 paper size in millimetres; the letter size is given directly in DocumentXml.
constexpr float kA4Width = 210.0f, kA4Height = 297.0f;

// Report codes 1 and 2 give right and centre; 0, 3 and any other value give "left".
const char* ParagraphAlignment(int reportAlignment)
{
    // Justified text is written left-aligned, as the report's Word output always has.
    switch (reportAlignment) {
    case 1:
        return "right";
    case 2:
        return "center";
    default:
        return "left";
    }
}

// The same mapping for tables, which have no justified code; unknown codes give "left".
const char* TableAlignment(int alignment)
{
    return alignment == 1 ? "right" : alignment == 2 ? "center" : "left";
}

// Millimetres to twentieths of a point on the kPointsPerMm scale: 10 mm gives 10 × 2.85 × 20 = 570
// twips.
long Twips(float mm)
{
    return std::lround(mm * CWordDocument::kPointsPerMm * 20.0f);
}

// Millimetres to EMUs at 12700 per point, computed in double: 50 mm gives 50 × 2.85 × 12700 =
// 1809750.
long long Emu(float mm)
{
    return std::llround(static_cast<double>(mm) * CWordDocument::kPointsPerMm * 12700.0);
}

std::string Number(long long v)
{
    return std::to_string(v);
}

// Text for XML character data and attribute values. Characters XML 1.0 cannot carry are left out.
void AppendEscaped(std::string& xml, std::u16string_view text)
{
    // Escaping happens on the UTF-8 bytes, so multibyte sequences (all bytes at or above 0x80)
    // pass through unchanged. Bytes below 0x20, tab and newline among them, are dropped, which is
    // why WriteRun turns tabs and line breaks into elements before text reaches here.
    for (char c : Utf16ToUtf8(text)) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20)
                xml += c;
        }
    }
}

// Parts are typed by extension, so the PNG default covers every picture part; only the main
// document needs an override to the WordprocessingML main type.
constexpr char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

// The package root's single relationship, pointing to word/document.xml, the part DocumentXml
// produces.
constexpr char kPackageRelationships[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Ids and part names are 1-based for the 0-based picture index: index 0 gives "rIdPicture1" and
// "media/picture1.png". WriteRun's r:embed and Package's relationship and part entries must use
// the same index, or a picture finds no image.
std::string PictureId(size_t index)
{
    return "rIdPicture" + std::to_string(index + 1);
}

std::string PictureName(size_t index)
{
    return "media/picture" + std::to_string(index + 1) + ".png";
}

std::string ZipError(zip_error_t* error)
{
    return std::string("cannot make the document: ") + zip_error_strerror(error);
}

} // namespace

CWordDocument::CWordDocument() = default;

void CWordDocument::SetPageSetup(int letter, float left, float top, float right, float bottom)
{
    // Any nonzero value selects letter paper. Margins are kept as left, top, right, bottom, the
    // order DocumentXml reads them.
    m_letter = letter ? 1 : 0;
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
}

void CWordDocument::SetOrientation(int landscape)
{
    m_landscape = landscape ? 1 : 0;
}

// A new paragraph takes the alignment and font in effect now, so SetAlignment and SetFont carry
// over to paragraphs started later.
CWordDocument::Paragraph CWordDocument::NewParagraph()
{
    Paragraph p;
    p.alignment = m_alignment;
    p.mark = m_font;
    return p;
}

CWordDocument::Paragraph& CWordDocument::Current()
{
    // A selected cell takes precedence over the body. m_body only grows, so m_lastTable stays a
    // valid index. Cells are stored row by row: row 1, column 2 of a 3-column table is cell 1 × 3
    // + 2 = 5.
    if (m_cellRow >= 0) {
        Table& table = m_body[static_cast<size_t>(m_lastTable)].table;
        Cell& cell = table.cells[static_cast<size_t>(m_cellRow * table.columns + m_cellColumn)];
        // An untouched cell gets its first paragraph here, so typed text goes into a real
        // paragraph rather than the empty fallback WriteTable writes.
        if (cell.paragraphs.empty())
            cell.paragraphs.push_back(NewParagraph());
        return cell.paragraphs.back();
    }
    // A table block cannot hold text, so text typed into an empty body or after a table starts a
    // new paragraph block.
    if (m_body.empty() || m_body.back().isTable) {
        m_body.emplace_back();
        m_body.back().paragraph = NewParagraph();
    }
    return m_body.back().paragraph;
}

void CWordDocument::SetFont(std::u16string_view family, float points, int style)
{
    m_font = Font{std::u16string(family), points, style};
    // The paragraph at the selection also takes the new font as its mark, so an empty paragraph
    // gets the new size.
    Current().mark = m_font;
}

void CWordDocument::SetAlignment(int alignment)
{
    m_alignment = ParagraphAlignment(alignment);
    Current().alignment = m_alignment;
}

void CWordDocument::TypeText(std::u16string_view text)
{
    if (text.empty())
        return;
    Paragraph& p = Current();
    Run* last = p.runs.empty() ? nullptr : &p.runs.back();
    // Text in the same font as the previous run joins it. Picture runs are never extended, so text
    // after a picture starts a new run.
    if (last && last->picture < 0 && last->font.family == m_font.family &&
        last->font.points == m_font.points && last->font.style == m_font.style) {
        last->text += text;
        return;
    }
    p.runs.push_back(Run{std::u16string(text), m_font, -1});
}

void CWordDocument::TypeParagraph()
{
    // Makes sure the paragraph being ended exists. In an untouched cell this creates it, so the
    // cell ends up with two paragraphs.
    Current();
    if (m_cellRow >= 0) {
        Table& table = m_body[static_cast<size_t>(m_lastTable)].table;
        table.cells[static_cast<size_t>(m_cellRow * table.columns + m_cellColumn)].paragraphs.push_back(
            NewParagraph());
        return;
    }
    m_body.emplace_back();
    m_body.back().paragraph = NewParagraph();
}

void CWordDocument::MoveToEnd()
{
    // Clearing the cell row is enough for Current to fall back to the body. m_lastTable is kept,
    // so SelectCell can return to the same table.
    m_cellRow = m_cellColumn = -1;
}

void CWordDocument::InsertPageBreak()
{
    // The break always goes into the body, even from inside a cell, as a new paragraph flagged
    // pageBreakBefore rather than a break run.
    MoveToEnd();
    m_body.emplace_back();
    m_body.back().paragraph = NewParagraph();
    m_body.back().paragraph.pageBreakBefore = true;
}

void CWordDocument::AddTable(int rows, int columns, const float* columnWidths, const float* rowHeights,
                             int alignment)
{
    // Non-positive sizes or null arrays add nothing. The arrays must hold at least `columns`
    // widths and `rows` heights.
    if (rows <= 0 || columns <= 0 || !columnWidths || !rowHeights)
        return;
    Block block;
    block.isTable = true;
    Table& t = block.table;
    t.rows = rows;
    t.columns = columns;
    t.widths.assign(columnWidths, columnWidths + columns);
    t.heights.assign(rowHeights, rowHeights + rows);
    t.alignment = TableAlignment(alignment);
    t.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    m_body.push_back(std::move(block));
    // From here on SelectCell addresses only this table.
    m_lastTable = static_cast<int>(m_body.size()) - 1;
}

void CWordDocument::SelectCell(int row, int column)
{
    if (m_lastTable < 0)
        return;
    const Table& t = m_body[static_cast<size_t>(m_lastTable)].table;
    // Row and column are 1-based; any out-of-range pair, such as (0, 1), leaves the selection
    // unchanged.
    if (row < 1 || row > t.rows || column < 1 || column > t.columns)
        return;
    m_cellRow = row - 1;
    m_cellColumn = column - 1;
}

bool CWordDocument::InsertPicture(const ReportImage& image, float width, float height)
{
    std::string png = EncodePng(image);
    // The negated comparisons also reject NaN sizes, and an empty PNG from EncodePng counts as an
    // invalid image. Nothing is stored on failure.
    if (png.empty() || !(width > 0) || !(height > 0))
        return false;
    m_pictures.push_back(Picture{std::move(png), width, height});
    // The run records the picture's index and the current font; its empty text is never written.
    Current().runs.push_back(Run{{}, m_font, static_cast<int>(m_pictures.size()) - 1});
    return true;
}

void CWordDocument::WriteRun(std::string& xml, const Run& run) const
{
    xml += "<w:r><w:rPr>";
    if (!run.font.family.empty()) {
        std::string family;
        AppendEscaped(family, run.font.family);
        // The same family is named for the ASCII, high-ANSI and complex-script ranges.
        xml += "<w:rFonts w:ascii=\"" + family + "\" w:hAnsi=\"" + family + "\" w:cs=\"" + family + "\"/>";
    }
    if (run.font.style & 1)
        xml += "<w:b/>";
    if (run.font.style & 2)
        xml += "<w:i/>";
    xml += "<w:color w:val=\"000000\"/>";
    // Word sizes are in half-points: 10.5 pt gives 21.
    const std::string size = Number(std::lround(run.font.points * 2.0f));
    xml += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>";
    if (run.font.style & 4)
        xml += "<w:u w:val=\"single\"/>";
    xml += "</w:rPr>";

    // A picture run becomes an inline drawing sized in EMUs. The docPr and cNvPr ids are index +
    // 1, so each picture gets a distinct, nonzero id.
    if (run.picture >= 0) {
        const auto index = static_cast<size_t>(run.picture);
        const Picture& pic = m_pictures[index];
        const std::string cx = Number(Emu(pic.width)), cy = Number(Emu(pic.height));
        const std::string id = Number(run.picture + 1);
        xml += "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">";
        xml += "<wp:extent cx=\"" + cx + "\" cy=\"" + cy + "\"/>";
        xml += "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/>";
        xml += "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
               "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">";
        xml += "<pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"picture" + id +
               ".png\"/><pic:cNvPicPr/></pic:nvPicPr>";
        xml += "<pic:blipFill><a:blip r:embed=\"" + PictureId(index) +
               "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>";
        xml += "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
               "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>";
        xml += "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
        return;
    }

    // Tabs and line breaks have elements of their own.
    std::u16string_view text = run.text;
    // Splits the text at each tab or newline: "a\tb\n" gives
    // <w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/>. An empty piece writes no <w:t>.
    while (!text.empty()) {
        const size_t special = text.find_first_of(u"\t\n");
        const std::u16string_view piece = text.substr(0, special);
        if (!piece.empty()) {
            xml += "<w:t xml:space=\"preserve\">";
            AppendEscaped(xml, piece);
            xml += "</w:t>";
        }
        if (special == std::u16string_view::npos)
            break;
        xml += text[special] == u'\t' ? "<w:tab/>" : "<w:br/>";
        text.remove_prefix(special + 1);
    }
    xml += "</w:r>";
}

void CWordDocument::WriteParagraph(std::string& xml, const Paragraph& p) const
{
    xml += "<w:p><w:pPr>";
    if (p.pageBreakBefore)
        xml += "<w:pageBreakBefore/>";
    // Zero spacing before and after, so lines stack as typed.
    xml += "<w:spacing w:before=\"0\" w:after=\"0\"/>";
    xml += std::string("<w:jc w:val=\"") + p.alignment + "\"/>";
    const std::string size = Number(std::lround(p.mark.points * 2.0f));
    // The paragraph mark's size comes from the mark font; it sets the height of a paragraph with
    // no runs.
    xml += "<w:rPr><w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/></w:rPr>";
    xml += "</w:pPr>";
    for (const Run& run : p.runs)
        WriteRun(xml, run);
    xml += "</w:p>";
}

void CWordDocument::WriteTable(std::string& xml, const Table& t) const
{
    // The table width is the sum of the columns' rounded twips, so it matches the grid columns
    // exactly.
    long total = 0;
    for (float w : t.widths)
        total += Twips(w);
    xml += "<w:tbl><w:tblPr>";
    xml += "<w:tblW w:w=\"" + Number(total) + "\" w:type=\"dxa\"/>";
    xml += std::string("<w:jc w:val=\"") + t.alignment + "\"/>";
    xml += "<w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        xml += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
    // A fixed layout keeps the given column widths whatever the cells contain.
    xml += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    for (float w : t.widths)
        xml += "<w:gridCol w:w=\"" + Number(Twips(w)) + "\"/>";
    xml += "</w:tblGrid>";
    for (int r = 0; r < t.rows; ++r) {
        // Row heights are minimums; taller content makes the row grow.
        xml += "<w:tr><w:trPr><w:trHeight w:val=\"" + Number(Twips(t.heights[static_cast<size_t>(r)])) +
               "\" w:hRule=\"atLeast\"/></w:trPr>";
        for (int c = 0; c < t.columns; ++c) {
            xml += "<w:tc><w:tcPr><w:tcW w:w=\"" + Number(Twips(t.widths[static_cast<size_t>(c)])) +
                   "\" w:type=\"dxa\"/></w:tcPr>";
            const Cell& cell = t.cells[static_cast<size_t>(r * t.columns + c)];
            if (cell.paragraphs.empty())
                xml += "<w:p/>"; // every cell holds a paragraph
            for (const Paragraph& p : cell.paragraphs)
                WriteParagraph(xml, p);
            xml += "</w:tc>";
        }
        xml += "</w:tr>";
    }
    xml += "</w:tbl>";
}

std::string CWordDocument::DocumentXml() const
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n"
                      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
                      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
                      R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">)"
                      "<w:body>";
    for (const Block& b : m_body) {
        if (b.isTable)
            WriteTable(xml, b.table);
        else
            WriteParagraph(xml, b.paragraph);
    }
    // The body ends with a paragraph, also after a table.
    if (m_body.empty() || m_body.back().isTable)
        xml += "<w:p/>";

    // Letter is 215.9 × 279.4 mm; anything else gets A4.
    float width = m_letter ? 215.9f : kA4Width;
    float height = m_letter ? 279.4f : kA4Height;
    // The paper size is the paper's own, in twentieths of a real point.
    auto paperTwips = [](float mm) { return std::lround(mm / 25.4f * 1440.0f); };
    // A4 portrait gives 11906 × 16838 twips. Landscape swaps the two and adds the orient
    // attribute.
    long w = paperTwips(width), h = paperTwips(height);
    if (m_landscape)
        std::swap(w, h);
    xml += "<w:sectPr><w:pgSz w:w=\"" + Number(w) + "\" w:h=\"" + Number(h) + "\"";
    if (m_landscape)
        xml += " w:orient=\"landscape\"";
    // Unlike the paper size, margins go through Twips on the kPointsPerMm scale, so 10 mm gives
    // 570.
    xml += "/><w:pgMar w:top=\"" + Number(Twips(m_margins[1])) + "\" w:right=\"" +
           Number(Twips(m_margins[2])) + "\" w:bottom=\"" + Number(Twips(m_margins[3])) + "\" w:left=\"" +
           Number(Twips(m_margins[0])) +
           "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return xml;
}

bool CWordDocument::Package(std::string& bytes, std::string& error) const
{
    std::string relationships =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // One image relationship per picture, in m_pictures order, matching the ids WriteRun embeds.
    for (size_t i = 0; i < m_pictures.size(); ++i)
        relationships +=
            "<Relationship Id=\"" + PictureId(i) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"" +
            PictureName(i) + "\"/>";
    relationships += "</Relationships>";
    // The parts below refer to `document` and `relationships` through string_views. libzip reads
    // buffer sources when the archive is closed, so both must live past zip_close.
    const std::string document = DocumentXml();

    struct Part {
        std::string name;
        std::string_view data;
        bool store; // pictures are compressed already
    };
    // A store value of false means the part gets libzip's default compression.
    std::vector<Part> parts = {{"[Content_Types].xml", kContentTypes, false},
                               {"_rels/.rels", kPackageRelationships, false},
                               {"word/document.xml", document, false},
                               {"word/_rels/document.xml.rels", relationships, false}};
    for (size_t i = 0; i < m_pictures.size(); ++i)
        parts.push_back({"word/" + PictureName(i), m_pictures[i].png, true});

    zip_error_t zerror;
    zip_error_init(&zerror);
    // An empty, writable in-memory source that receives the archive's bytes.
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    if (!memory) {
        error = ZipError(&zerror);
        zip_error_fini(&zerror);
        return false;
    }
    // ZIP_TRUNCATE starts an empty archive. If opening fails, the source still belongs to this
    // code and is freed here.
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &zerror);
    if (!archive) {
        error = ZipError(&zerror);
        zip_source_free(memory);
        zip_error_fini(&zerror);
        return false;
    }
    zip_error_fini(&zerror);
    // Closing the archive would release its source. The extra reference keeps the written bytes
    // readable, and the unique_ptr drops that reference on every later return.
    zip_source_keep(memory); // read back after the archive is closed
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> keep(memory, zip_source_free);

    for (const Part& part : parts) {
        // With freep 0 libzip never frees the part bytes. zip_file_add takes the source over only
        // on success, so a failed add frees it here.
        zip_source_t* source = zip_source_buffer(archive, part.data.data(), part.data.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            error = std::string("cannot make the document: ") + zip_strerror(archive);
            zip_discard(archive);
            return false;
        }
        if (part.store)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // A failed zip_close leaves the archive open, so it is discarded; `keep` still frees the
    // memory source.
    if (zip_close(archive) != 0) {
        error = std::string("cannot make the document: ") + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }

    // The size of the finished archive comes from stat. The whole source is then read back in one
    // call, and a short read counts as a failure.
    zip_stat_t stat;
    if (zip_source_stat(memory, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        zip_source_open(memory) != 0) {
        error = "cannot make the document: the package cannot be read back";
        return false;
    }
    bytes.assign(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(memory, bytes.data(), stat.size);
    zip_source_close(memory);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        error = "cannot make the document: the package cannot be read back";
        return false;
    }
    return true;
}

bool CWordDocument::SaveAs(const std::string& path, std::string& error, int* errorNumber) const
{
    std::string bytes;
    // When Package fails, nothing is written to `path`.
    return Package(bytes, error) && WriteFileReplacing(path, bytes, error, errorNumber);
}

} // namespace torvo
