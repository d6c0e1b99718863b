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
    WordWriter(CWordDocument& word, const FontFaceNames& faces) : word_(word), faces_(faces) {}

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
        word_.InsertPageBreak();
        pending_ = false; // the break starts a paragraph of its own
    }

  private:
    void EndPending()
    {
        if (pending_)
            word_.TypeParagraph();
        pending_ = false;
    }

    std::u16string Face(int slot) const { return faces_ ? faces_(slot < 0 || slot > 2 ? 0 : slot) : u""; }

    void Paragraph(const CParagraph& p)
    {
        EndPending();
        word_.SetAlignment(p.GetAlignment());
        // An empty paragraph is a blank line of the paragraph's size.
        word_.SetFont(Face(p.GetFontFamily()), p.GetFontSize(), p.GetFontStyle());
        for (const TextRun& run : p.Runs()) {
            word_.SetFont(Face(run.family), run.size, run.style);
            word_.TypeText(run.text);
        }
        pending_ = true;
    }

    // Text that follows a picture continues in the picture's paragraph.
    void Picture(const CPicture& picture)
    {
        if (!picture.Image())
            return; // the source of a split keeps no image
        EndPending();
        word_.SetAlignment(picture.GetAlignment());
        word_.InsertPicture(*picture.Image(), picture.PictureWidth(), picture.PictureHeight());
    }

    // A table is a block of its own after the paragraph before it: no paragraph end is typed.
    void Table(const CTTable& table)
    {
        pending_ = false;
        const int rows = table.RowCount(), columns = table.ColumnCount();
        if (rows <= 0 || columns <= 0)
            return;
        std::vector<float> widths, heights;
        for (int c = 0; c < columns; ++c)
            widths.push_back(table.ColumnWidth(c));
        for (int r = 0; r < rows; ++r)
            heights.push_back(table.RowHeight(r));
        word_.AddTable(rows, columns, widths.data(), heights.data(), table.GetTableAlignment());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                word_.SelectCell(r + 1, c + 1);
                pending_ = false;
                if (const CCells* cell = table.GetCell(r, c))
                    Chain(cell->First());
            }
        }
        word_.MoveToEnd();
        pending_ = false; // the selection is in the paragraph after the table
    }

    CWordDocument& word_;
    const FontFaceNames& faces_;
    bool pending_ = false;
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
