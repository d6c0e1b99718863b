#include "plugin/PrintToWord.h"

#include "report/CCells.h"
#include "report/CParagraph.h"
#include "report/CPicture.h"
#include "report/CTTable.h"

#include <vector>

namespace torvo
{
namespace
{

// Each object ends the Word paragraph that the object before it left open before it writes, so
// that a paragraph's alignment lands on its own Word paragraph and not on the one before.
class WordWriter
{
  public:
    WordWriter(CWordDocument& word, const FontFaceNames& faces) : m_word(word), m_faces(faces) {}

    void Chain(const CPrintObject* first)
    {
        for (const CPrintObject* o = first; o; o = o->Next())
            Object(*o);
    }

    void Object(const CPrintObject& o)
    {
        if (const auto* p = dynamic_cast<const CParagraph*>(&o))
            Paragraph(*p);
        else if (const auto* picture = dynamic_cast<const CPicture*>(&o))
            Picture(*picture);
        else if (const auto* table = dynamic_cast<const CTTable*>(&o))
            Table(*table);
    }

    void PageBreak()
    {
        m_word.InsertPageBreak();
        m_pending = false; // the break starts a paragraph of its own
    }

  private:
    void EndPending()
    {
        if (m_pending)
            m_word.TypeParagraph();
        m_pending = false;
    }

    std::u16string Face(int slot) const { return m_faces ? m_faces(slot < 0 || slot > 2 ? 0 : slot) : u""; }

    void Paragraph(const CParagraph& p)
    {
        EndPending();
        m_word.SetAlignment(p.GetAlignment());
        // An empty paragraph is a blank line of the paragraph's size.
        m_word.SetFont(Face(p.GetFontFamily()), p.GetFontSize(), p.GetFontStyle());
        for (const TextRun& run : p.Runs()) {
            m_word.SetFont(Face(run.family), run.size, run.style);
            m_word.TypeText(run.text);
        }
        m_pending = true;
    }

    // Text that follows a picture continues in the picture's paragraph.
    void Picture(const CPicture& picture)
    {
        if (!picture.Image())
            return; // the source of a split keeps no image
        EndPending();
        m_word.SetAlignment(picture.GetAlignment());
        m_word.InsertPicture(*picture.Image(), picture.PictureWidth(), picture.PictureHeight());
    }

    // A table is a block of its own after the paragraph before it: no paragraph end is typed.
    void Table(const CTTable& table)
    {
        m_pending = false;
        const int rows = table.RowCount(), columns = table.ColumnCount();
        if (rows <= 0 || columns <= 0)
            return;
        std::vector<float> widths, heights;
        for (int c = 0; c < columns; ++c)
            widths.push_back(table.ColumnWidth(c));
        for (int r = 0; r < rows; ++r)
            heights.push_back(table.RowHeight(r));
        m_word.AddTable(rows, columns, widths.data(), heights.data(), table.GetTableAlignment());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                m_word.SelectCell(r + 1, c + 1);
                m_pending = false;
                if (const CCells* cell = table.GetCell(r, c))
                    Chain(cell->First());
            }
        }
        m_word.MoveToEnd();
        m_pending = false; // the selection is in the paragraph after the table
    }

    CWordDocument& m_word;
    const FontFaceNames& m_faces;
    bool m_pending = false;
};

} // namespace

int PrintToWord(const CPrinter& report, CWordDocument& word, const FontFaceNames& faces)
{
    if (!report.First())
        return 0;
    word.SetPageSetup(report.IsLetter(), report.LeftMargin(), report.TopMargin(), report.RightMargin(),
                      report.BottomMargin());
    word.SetOrientation(report.IsLandscape());

    const CPageTitle& title = report.PageTitle();
    const CPrintObject* titleChain = report.IsLandscape() ? title.LandscapeChain() : title.PortraitChain();
    WordWriter writer(word, faces);
    writer.Chain(titleChain);
    for (const CPrintObject* o = report.First(); o; o = o->Next()) {
        if (o->IsPageBreak()) {
            // Orientation changes of page breaks are not carried into the document.
            writer.PageBreak();
            writer.Chain(titleChain);
        } else {
            writer.Object(*o);
        }
    }
    return 1;
}

} // namespace torvo
