// The report of a viewed record as built for printing, and the same report written into a Word
// document: paragraphs with their own alignments, pictures, tables and page breaks.
#include "InterpreterFixture.h"

#include "platform/ReplacingFile.h"
#include "plugin/CWordDocument.h"
#include "plugin/PngImage.h"
#include "plugin/PrintToWord.h"
#include "plugin/RecordReport.h"
#include "report/CCells.h"
#include "report/CParagraph.h"
#include "report/CTTable.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace plugintest
{
namespace
{

using namespace torvo;
using torvo::test::ScopedEnv;

// Every text is its own number, so that lines read as "T22=..." whatever the language.
class NumberTexts final : public ITextSource
{
  public:
    // Each number's text is built once and kept in the map, so the reference handed back stays
    // valid for later calls; a std::map never moves its elements. For n = 22 the loop widens the
    // characters of "T22" one by one into char16_t.
    const std::u16string& GetText(int n) const override
    {
        auto [it, added] = m_texts.try_emplace(n);
        if (added)
            for (char c : "T" + std::to_string(n))
                it->second += static_cast<char16_t>(c);
        return it->second;
    }

  private:
    // Mutable because GetText is const but fills this cache on first use.
    mutable std::map<int, std::u16string> m_texts;
};

// Joins the UTF-8 text of the paragraph's runs in order, with nothing between them.
std::string ParagraphText(const CParagraph& p)
{
    std::string text;
    for (const TextRun& run : p.Runs())
        text += Utf8(run.text);
    return text;
}

// The cell's paragraphs joined with "|".
std::string CellText(const CPrinter& report, int row, int column)
{
    // Only the first table in the report is searched; a report without one gives "no table", so
    // the mismatch shows up in the failure message.
    for (const CPrintObject* o = report.First(); o; o = o->Next()) {
        if (const auto* table = dynamic_cast<const CTTable*>(o)) {
            std::string text;
            // Only paragraphs among the cell's objects count, and each is followed by "|", so an
            // empty first line shows as a leading "|".
            for (const CPrintObject* c = table->GetCell(row, column)->First(); c; c = c->Next())
                if (const auto* p = dynamic_cast<const CParagraph*>(c))
                    text += ParagraphText(*p) + "|";
            return text;
        }
    }
    return "no table";
}

class RecordReportTest : public InterpreterTest
{
  protected:
    NumberTexts texts;
};

TEST_F(RecordReportTest, FileLineDacUnitLineAndThicknessDelay)
{
    // The first argument selects the record and the second the measuring family; parameters are
    // set before the report is built, because the report reads them only while it is built.
    auto model = Viewer(0, MeasuringFamily::Thickness);
    model->Parts().Params().Param(ParamId::AutoDelay)->SetValue(0); // automatic delay off
    model->Parts().Params().Param(ParamId::DBMM)->SetValue(0.0009f);
    CPrinter report;
    // The title is the viewed file's name without its folder, and an empty comment adds nothing to
    // it.
    BuildRecordReport(report, *model, texts, "/data/records/pipe.tth", u"", nullptr);
    ASSERT_NE(report.First(), nullptr);
    EXPECT_EQ(ParagraphText(static_cast<const CParagraph&>(*report.First())), "pipe.tth");
    // Cell (3, 2) is compared whole: a heading line, then one line, each closed by "|".
    EXPECT_EQ(CellText(report, 3, 2), "T80:|T168 = T54|");
    // 0.0009 dB/mm is no slope: the unit line is left out.
    EXPECT_EQ(CellText(report, 3, 0).find("T62="), std::string::npos) << CellText(report, 3, 0);
    // A cell without a heading starts its lines one line lower, level with its neighbour's.
    EXPECT_EQ(CellText(report, 0, 1),
              "|T25=" + Utf8(model->Parts().Params().Param(ParamId::Range)->GetDisplayText()) + "|T26=" +
                  Utf8(model->Parts().Params().Param(ParamId::DisplayDelay)->GetDisplayText()) + "|");

    // A corrosion record with a slope of 0.002 dB/mm, which is above the 0.0009 used before.
    auto slope = Viewer(1, MeasuringFamily::Corrosion);
    slope->Parts().Params().Param(ParamId::DBMM)->SetValue(0.002f);
    CPrinter withComment;
    // A non-empty comment is joined to the file name with " - ".
    BuildRecordReport(withComment, *slope, texts, "/data/wall.tcr", u"Tank", nullptr);
    EXPECT_EQ(ParagraphText(static_cast<const CParagraph&>(*withComment.First())), "wall.tcr - Tank");
    // Only that the line for text 94 is somewhere in the cell is checked, not where.
    EXPECT_NE(CellText(withComment, 3, 0).find("|T94="), std::string::npos) << CellText(withComment, 3, 0);
    // Only the first 14 characters are compared: the heading and the first line of the cell.
    EXPECT_EQ(CellText(withComment, 3, 2).substr(0, 14), "T80:|T36 = T17");
}

TEST_F(RecordReportTest, PercentagesCarryTheirUnitAndAPointKeepsItsName)
{
    auto model = Viewer(0, MeasuringFamily::Thickness);
    model->Parts().Params().Param(ParamId::Reject)->SetValue(20);     // reject
    model->Parts().Params().Param(ParamId::aThreshold)->SetValue(30); // A threshold
    model->Parts().Params().Param(ParamId::bThreshold)->SetValue(15); // B threshold
    CPrinter report;
    // A name starting with "###" is passed to the title unchanged.
    BuildRecordReport(report, *model, texts, "###TDL_X12_Y3.tth", u"", nullptr);
    ASSERT_NE(report.First(), nullptr);
    EXPECT_EQ(ParagraphText(static_cast<const CParagraph&>(*report.First())), "###TDL_X12_Y3.tth");
    // Reject and both thresholds are shown with a space and a percent sign after the number, each
    // in its own row of the first column.
    EXPECT_NE(CellText(report, 0, 0).find("|T27=20 %|"), std::string::npos) << CellText(report, 0, 0);
    EXPECT_NE(CellText(report, 1, 0).find("|T196=30 %|"), std::string::npos) << CellText(report, 1, 0);
    EXPECT_NE(CellText(report, 2, 0).find("|T197=15 %|"), std::string::npos) << CellText(report, 2, 0);
}

TEST(ProposedReportPath, FolderAndNameByWhereTheFileCameFrom)
{
    const struct {
        const char* viewed;
        const char* expected;
    } cases[] = {
        {"/home/op/records/weld.tfd", "/home/op/records/weld.docx"},
        {"/home/op/.cache/Velora/TorvoDisk/SETUP01.TFD", "/home/op/Documents/SETUP01.docx"},
        {"###Point 3.tdl", "/home/op/Documents/Point 3.docx"},
        {"/home/op/v1.2/noextension", "/home/op/v1.2/noextension.docx"},
    };
    // The cache is the one the viewer reads instrument files into.
    const ScopedEnv home("HOME", "/home/op");
    const ScopedEnv unset("XDG_CACHE_HOME", "");
    // Set only to show that the data folder plays no part in the cache folder.
    const ScopedEnv elsewhere("XDG_DATA_HOME", "/home/op/data");
    const std::string cache = CKamselPP::DefaultCacheFolder();
    EXPECT_EQ(cache, "/home/op/.cache/Velora/TorvoDisk");
    // A file outside the cache keeps its folder and only swaps its extension; one inside the cache
    // goes to the documents folder; a "###" name also goes there, with the prefix dropped; a name
    // without an extension gets ".docx" added, and the dot in "v1.2" is not taken as one.
    for (const auto& c : cases)
        EXPECT_EQ(ProposedReportPath(c.viewed, cache, "/home/op/Documents", ".docx"), c.expected) << c.viewed;
    // The trailing slash of the variable is not doubled when Velora/TorvoDisk is appended.
    const ScopedEnv set("XDG_CACHE_HOME", "/var/cache/op/");
    EXPECT_EQ(CKamselPP::DefaultCacheFolder(), "/var/cache/op/Velora/TorvoDisk");
}

// --- Word output ---------------------------------------------------------------------------------

struct WordParagraph {
    // alignment stays empty when the paragraph has no w:jc element.
    std::string alignment, text;
    bool picture = false, pageBreakBefore = false;
};

// The body's paragraphs outside tables, in order.
std::vector<WordParagraph> BodyParagraphs(std::string xml)
{
    // Tables are taken out first: their cells hold paragraphs of their own.
    xml = std::regex_replace(xml, std::regex("<w:tbl>.*?</w:tbl>"), "<TABLE/>");
    std::vector<WordParagraph> out;
    // The second alternative matches empty paragraphs; group 1 is then empty, so they count with
    // no text and no alignment. Only the first w:jc in a paragraph is read.
    const std::regex paragraph("<w:p>(.*?)</w:p>|<w:p/>"), jc("<w:jc w:val=\"(\\w+)\"/>"),
        text("<w:t xml:space=\"preserve\">(.*?)</w:t>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), paragraph); it != std::sregex_iterator();
         ++it) {
        const std::string body = (*it)[1];
        WordParagraph p;
        std::smatch m;
        if (std::regex_search(body, m, jc))
            p.alignment = m[1];
        for (auto t = std::sregex_iterator(body.begin(), body.end(), text); t != std::sregex_iterator(); ++t)
            p.text += (*t)[1];
        p.picture = body.find("<w:drawing>") != std::string::npos;
        p.pageBreakBefore = body.find("<w:pageBreakBefore/>") != std::string::npos;
        out.push_back(p);
    }
    return out;
}

// Every pixel gets the same ARGB value; width * height is multiplied as int before it is widened
// to size_t.
ReportImage Picture(int width, int height, uint32_t argb)
{
    ReportImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width * height), argb);
    return image;
}

std::string WordXml(const CPrinter& report)
{
    CWordDocument word;
    // PrintToWord returns 1 here for a report with content; font slot 1 maps to DejaVu Sans and
    // every other slot to Liberation Sans.
    EXPECT_EQ(
        PrintToWord(report, word, [](int slot) { return slot == 1 ? u"DejaVu Sans" : u"Liberation Sans"; }),
        1);
    return word.DocumentXml();
}

TEST(WordOutput, EachParagraphKeepsItsOwnAlignment)
{
    CPrinter report;
    const struct {
        int alignment;
        const char* expected;
    } cases[] = {{2, "center"}, {0, "left"}, {3, "left"}, {1, "right"}, {2, "center"}};
    // A newline starts the next paragraph at once, so an alignment set after it is that paragraph's.
    for (const auto& c : cases) {
        report.SetAlignment(c.alignment);
        // Only the last text has no newline, so no empty paragraph trails and the count equals the
        // number of cases, 5.
        report.AddText(&c == std::end(cases) - 1 ? u"text" : u"text\n");
    }
    const std::vector<WordParagraph> p = BodyParagraphs(WordXml(report));
    ASSERT_EQ(p.size(), std::size(cases));
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].alignment, cases[i].expected) << i;
        EXPECT_EQ(p[i].text, "text");
    }
}

TEST(WordOutput, TextAfterAPictureJoinsItsParagraph)
{
    CPrinter report;
    report.SetFontStyle(5); // bold and underlined
    report.AddText(u"before <&>");
    const ReportImage image = Picture(8, 4, 0xFF102030);
    report.AddPicture(&image, 100, 50);
    report.SetFontStyle(2);
    // Set after the picture yet applied to the picture's paragraph, since the text after the
    // picture stays in that paragraph.
    report.SetAlignment(2);
    report.AddText(u"after");
    const std::string xml = WordXml(report);
    const std::vector<WordParagraph> p = BodyParagraphs(xml);
    ASSERT_EQ(p.size(), 2u);
    // The markup characters of the run come out escaped.
    EXPECT_EQ(p[0].text, "before &lt;&amp;&gt;");
    EXPECT_FALSE(p[0].picture);
    EXPECT_TRUE(p[1].picture);
    EXPECT_EQ(p[1].text, "after");
    EXPECT_EQ(p[1].alignment, "center");
    // sz is in half-points, so 24 is a 12 pt run.
    EXPECT_NE(xml.find("<w:b/><w:color w:val=\"000000\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:u "),
              std::string::npos);
    EXPECT_NE(xml.find("<w:i/>"), std::string::npos);
    EXPECT_NE(xml.find("<wp:extent cx=\"3619500\" cy=\"1809750\"/>"), std::string::npos); // 285 x 142.5 pt
}

TEST(WordOutput, TableSizesMarginsAndPageBreaksWithTheTitle)
{
    CPrinter report;
    // The expected page margins put the first and third values on left and right (25 mm, 1425
    // twips) and the second and fourth on top and bottom (20 mm: 57 pt, 1140 twips).
    report.SetPageSetup(25, 20, 25, 20);
    report.BeginPageTitle();
    report.AddText(u"Title");
    report.EndPageTitle();
    report.AddText(u"first page");
    const float widths[4] = {40, 40, 40, 40}, heights[4] = {20, 20, 20, 20};
    report.AddTable(widths, heights);
    report.SelectCell(1, 2);
    report.SetAlignment(1);
    report.AddText(u"cell");
    report.NewPage(0);
    report.AddText(u"second page");

    const std::string xml = WordXml(report);
    std::vector<std::string> titles;
    for (const WordParagraph& p : BodyParagraphs(xml))
        titles.push_back((p.pageBreakBefore ? "^" : "") + p.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"Title", "first page", "^Title", "second page"}));

    const std::regex grid("<w:gridCol w:w=\"2280\"/>"),
        row("<w:trHeight w:val=\"1140\" w:hRule=\"atLeast\"/>");
    EXPECT_EQ(std::distance(std::sregex_iterator(xml.begin(), xml.end(), grid), std::sregex_iterator()), 4);
    EXPECT_EQ(std::distance(std::sregex_iterator(xml.begin(), xml.end(), row), std::sregex_iterator()), 4);
    EXPECT_NE(xml.find("<w:tblW w:w=\"9120\" w:type=\"dxa\"/><w:jc w:val=\"left\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:insideV w:val=\"single\""), std::string::npos);
    // The cell's text sits in row 2, column 3, right-aligned.
    const std::string cells = xml.substr(xml.find("<w:tbl>"));
    // The second w:tr is found by searching again from just after the first one.
    const size_t secondRow = cells.find("<w:tr>", cells.find("<w:tr>") + 1);
    size_t cell = secondRow;
    // Three steps from the row start land on the row's third w:tc, since the first search already
    // finds that row's first cell.
    for (int i = 0; i < 3; ++i)
        cell = cells.find("<w:tc>", cell + 1);
    // The first right alignment after the row start lies in the third cell, so no earlier cell of
    // that row is right-aligned.
    EXPECT_EQ(cells.find("<w:jc w:val=\"right\"/>", cell), cells.find("<w:jc w:val=\"right\"/>", secondRow));
    EXPECT_LT(cells.find(">cell<"), cells.find("<w:tc>", cell + 1));
    // 25 mm margins at 2.85 pt/mm are 71.25 pt.
    EXPECT_NE(xml.find("<w:pgMar w:top=\"1140\" w:right=\"1425\" w:bottom=\"1140\" w:left=\"1425\""),
              std::string::npos);
    // 11906 x 16838 twips is A4, 210 x 297 mm.
    EXPECT_NE(xml.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"), std::string::npos);

    CPrinter empty;
    CWordDocument word;
    // An empty report gives 0, and an empty font callback is accepted for it.
    EXPECT_EQ(PrintToWord(empty, word, {}), 0);
}

TEST(WordOutput, PackageHoldsThePartsAndIsWrittenInPlaceOnlyWhenWhole)
{
    CWordDocument word;
    word.SetPageSetup(1, 10, 10, 10, 10);
    word.TypeText(u"x");
    ASSERT_TRUE(word.InsertPicture(Picture(3, 2, 0x80FF0000), 30, 20));
    std::string bytes, error;
    ASSERT_TRUE(word.Package(bytes, error)) << error;

    zip_error_t zerror;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerror);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &zerror);
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                               "word/_rels/document.xml.rels", "word/media/picture1.png"}));
    // 64 bytes reach past the signature and the IHDR chunk read below.
    std::string png(64, '\0');
    zip_file_t* f = zip_fopen(zip, "word/media/picture1.png", 0);
    ASSERT_NE(f, nullptr);
    png.resize(static_cast<size_t>(zip_fread(f, png.data(), png.size())));
    zip_fclose(f);
    zip_close(zip);
    // The eight-byte PNG signature.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png[25], 6); // colour type RGBA: the picture is not opaque
    EXPECT_NE(word.DocumentXml().find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos); // Letter

    test::TempDir dir;
    const std::string path = (dir / "report.docx").string();
    // A file is already in place, so SaveAs has to replace it.
    std::ofstream(path) << "old";
    EXPECT_FALSE(word.SaveAs((dir / "missing/report.docx").string(), error));
    // The error text is the system's message for the missing folder.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    ASSERT_TRUE(word.SaveAs(path, error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    // The saved size equals the package built earlier, and no other file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}),
              1); // nothing left beside it
    // An image without pixels is refused.
    EXPECT_FALSE(word.InsertPicture(ReportImage{}, 10, 10));
}

TEST(WordOutput, PngRowsInflateToThePixels)
{
    ReportImage image = Picture(2, 2, 0xFF000000);
    image.pixels = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    const std::string png = EncodePng(image);
    // 8 signature bytes, a 25-byte IHDR chunk (12 bytes of length, type and CRC around 13 of data)
    // and at least a 12-byte chunk after it.
    ASSERT_GT(png.size(), 8u + 25 + 12);
    // IHDR: 13 bytes from offset 16; IDAT follows at 33.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\2\0\0\0\2", 8));
    // Big-endian length of the chunk at 33, which is 16 + 13 data bytes + 4 CRC bytes.
    const uint32_t idatLength =
        (uint8_t(png[33]) << 24) | (uint8_t(png[34]) << 16) | (uint8_t(png[35]) << 8) | uint8_t(png[36]);
    EXPECT_EQ(png.substr(37, 4), "IDAT");
    std::string raw(14, '\0');
    uLongf rawSize = raw.size();
    // Data starts at 41, after the 4-byte length and the 4-byte type.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                         reinterpret_cast<const Bytef*>(png.data() + 41), idatLength),
              Z_OK);
    // Every pixel has alpha 0xFF, so rows are written as RGB: a filter byte 0 and 3 bytes per
    // pixel, 2 x (1 + 2 x 3) = 14 bytes.
    EXPECT_EQ(raw, std::string("\0\1\2\3\4\5\6\0\7\10\11\12\13\14", 14));
    // An empty image encodes to nothing.
    EXPECT_TRUE(EncodePng(ReportImage{}).empty());
}

} // namespace
} // namespace plugintest
