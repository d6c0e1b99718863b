/*
 * Lays out the printable report of one viewed record in a CPrinter, and proposes where to save it.
 * BuildRecordReport runs a Builder through a fixed order: the page title, the file line, the
 * A-scan picture, the model's result lines, then the 4×4 settings table. In that table the DAC and
 * measure cells depend on parameter values and on the measuring family. Each step sets the
 * alignment and font size it wants before adding content. ProposedReportPath derives a file name
 * next to the viewed file or in the documents folder.
 */
#include "plugin/RecordReport.h"

#include "model/ITextSource.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ParamId.h"
#include "platform/NumberFormat.h"
#include "platform/Utf.h"
#include "plugin/CKamselPP.h"
#include "plugin/IResultLines.h"

#include <array>

namespace torvo
{
namespace
{

// Texts of the plug-in's language file.
namespace Text
{
constexpr int kMicroseconds = 12, kDbPerMm = 62, kDbPerIn = 94, kOff = 54;
constexpr int kTitle = 132, kDelay = 168, kMeasMode = 36, kProbeDelay = 28, kAngle = 37;
constexpr int kZeroToFirst = 170, kMultiEcho = 171;
constexpr int kDacTcg = 79, kDgs = 57, kDacMode = 39, kDacCurve = 40, kRec = 38;
} // namespace Text

struct SettingLine {
    int label; // text number
    ParamId param;
    bool percent = false; // the value is a percentage of the screen height, shown with its unit
};

// Only the first lineCount entries of `lines` are read; the rest stay value-initialised.
struct SettingsCell {
    int row, column;
    int heading; // text number, 0 for a cell that continues its neighbour's group
    std::array<SettingLine, 3> lines;
    int lineCount;
};

// The settings table, grouped as on the instrument. The DAC and MEASURE cells follow their own
// rules below.
constexpr SettingsCell kSettingsCells[] = {
    // BASICS: gain, reject, velocity; range, display delay
    {0, 0, 75, {{{22, ParamId::Gain}, {27, ParamId::Reject, true}, {24, ParamId::USVelocity}}}, 3},
    {0, 1, 0, {{{25, ParamId::Range}, {26, ParamId::DisplayDelay}}}, 2},
    // PULSER: mode, PRF, shape; firing level, pulse width
    {0, 2, 76, {{{129, ParamId::PulserMode}, {21, ParamId::PRF}, {135, ParamId::PulseShape}}}, 3},
    {0, 3, 0, {{{44, ParamId::FiringLevel}, {20, ParamId::PulseWidth}}}, 2},
    // GATE A and GATE B: switch, threshold; start, width
    {1, 0, 63, {{{195, ParamId::aSwitch}, {196, ParamId::aThreshold, true}}}, 2},
    {1, 1, 0, {{{140, ParamId::aStart}, {138, ParamId::aWidth}}}, 2},
    {2, 0, 64, {{{198, ParamId::bSwitch}, {197, ParamId::bThreshold, true}}}, 2},
    {2, 1, 0, {{{141, ParamId::bStart}, {139, ParamId::bWidth}}}, 2},
    // RECEIVER: filter, rectification
    {1, 2, 77, {{{23, ParamId::Filter}, {130, ParamId::Display}}}, 2},
    // ALARM: A and B switches; A and B logic
    {2, 2, 78, {{{195, ParamId::AlarmSwitchA}, {198, ParamId::AlarmSwitchB}}}, 2},
    {2, 3, 0, {{{200, ParamId::AlarmLogicA}, {199, ParamId::AlarmLogicB}}}, 2},
};
constexpr int kMeasureHeading = 80;

// Lets the model write its result lines straight into the report, passing each AddText and
// NewParagraph through unchanged.
class ReportLines final : public IResultLines
{
  public:
    explicit ReportLines(CPrinter& report) : m_report(report) {}
    void AddText(const std::u16string& text) override { m_report.AddText(text); }
    void NewParagraph() override { m_report.NewParagraph(); }

  private:
    CPrinter& m_report;
};

class Builder
{
  public:
    Builder(CPrinter& report, CKamselPP& model, const ITextSource& texts)
        : m_report(report), m_model(model), m_texts(texts)
    {
    }

    void Title()
    {
        // Everything added between BeginPageTitle and EndPageTitle forms the title; the empty
        // paragraph at size 12 leaves a blank line under it.
        m_report.BeginPageTitle();
        m_report.SetAlignment(2);
        m_report.SetFontSize(22);
        m_report.SetFontStyle(1);
        m_report.AddText(T(Text::kTitle));
        m_report.NewParagraph();
        m_report.SetFontSize(12);
        m_report.NewParagraph();
        m_report.EndPageTitle();
    }

    void FileLine(const std::string& path, const std::u16string& comment)
    {
        m_report.SetAlignment(2);
        m_report.SetFontSize(12);
        // The alignment and size are set even when there is no path, so an empty path only skips
        // the line.
        if (path.empty())
            return;
        // A data-logger point's name is shown as the window has it, "###" and all.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        m_report.AddText(Utf16(name));
        if (!comment.empty()) {
            m_report.AddText(u" - ");
            m_report.AddText(comment);
        }
        m_report.NewParagraph();
    }

    void Picture(const ReportImage* ascan)
    {
        m_report.SetAlignment(2);
        m_report.SetFontSize(8);
        // Without a valid image nothing is added, but size 8 stays set for the result lines, which
        // set no size of their own.
        if (!ascan || !ascan->IsValid())
            return;
        constexpr float kWidth = 150.0f;
        // The height keeps the image's aspect ratio at a fixed width of 150: a 400×300 image
        // prints at 150 by 112.5.
        m_report.AddPicture(ascan, kWidth,
                            kWidth * static_cast<float>(ascan->height) / static_cast<float>(ascan->width));
        m_report.NewParagraph();
    }

    void Results()
    {
        m_report.SetAlignment(2);
        ReportLines lines(m_report);
        m_model.ResultLines(lines);
        m_report.NewParagraph();
    }

    void SettingsTable()
    {
        m_report.SetFontSize(10);
        // Two empty paragraphs separate the results from the table.
        m_report.NewParagraph();
        m_report.NewParagraph();
        const float widths[4] = {40, 40, 40, 40};
        const float heights[4] = {20, 20, 20, 20};
        // Four fixed columns and four fixed rows; cells are later reached by SelectCell with a
        // zero-based row and column.
        m_report.AddTable(widths, heights);
        for (const SettingsCell& cell : kSettingsCells) {
            // A heading number of 0 becomes an empty heading, which Cell turns into two blank
            // lines.
            Cell(cell.row, cell.column, cell.heading ? T(cell.heading) : u"");
            for (int i = 0; i < cell.lineCount; ++i) {
                // A paragraph is started only between lines, so a cell's last line stays open
                // until the next cell is selected.
                if (i > 0)
                    m_report.NewParagraph();
                const SettingLine& line = cell.lines[static_cast<size_t>(i)];
                std::u16string value = m_model.Parts().Params().Param(line.param)->GetDisplayText();
                if (line.percent)
                    value = WithPercent(std::move(value));
                Line(line.label, value);
            }
        }
        DacCell();
        MeasureCells();
        m_report.EndTable();
    }

  private:
    const std::u16string& T(int n) const { return m_texts.GetText(n); }
    // "20" as the settings view shows it: "20 %".
    static std::u16string WithPercent(std::u16string value)
    {
        // Trailing spaces are removed, and " %" is added only when the text does not already end
        // in '%': "20 " becomes "20 %", and "20%" stays as it is.
        while (!value.empty() && value.back() == u' ')
            value.pop_back();
        if (value.empty() || value.back() != u'%')
            value += u" %";
        return value;
    }
    // File names need not be UTF-8: a byte that is not is shown as a replacement character.
    static std::u16string Utf16(const std::string& s)
    {
        // UTF-8 is tried first. If that fails, each byte maps on its own: ASCII is kept, and any
        // byte from 0x80 up becomes U+FFFD, so "caf\xE9" becomes "caf" followed by U+FFFD.
        if (auto text = Utf8ToUtf16(s))
            return *text;
        std::u16string out;
        for (unsigned char c : s)
            out += c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
        return out;
    }

    // A heading in bold, or two blank lines so that the lines start level with a heading's lines.
    void Cell(int row, int column, const std::u16string& heading)
    {
        m_report.SelectCell(row, column);
        m_report.SetFontSize(10);
        m_report.SetFontStyle(1);
        if (!heading.empty()) {
            m_report.AddText(heading);
            m_report.AddText(u":");
            m_report.NewParagraph();
        } else {
            m_report.NewParagraph();
            m_report.NewParagraph();
        }
        // The lines below a heading use style 0 at size 9, one size under the heading.
        m_report.SetFontStyle(0);
        m_report.SetFontSize(9);
    }

    void Line(int label, const std::u16string& value)
    {
        m_report.AddText(T(label));
        m_report.AddText(u"=");
        m_report.AddText(value);
    }
    void Line(int label, ParamId param)
    {
        Line(label, m_model.Parts().Params().Param(param)->GetDisplayText());
    }

    void DacCell()
    {
        Cell(3, 0, T(Text::kDacTcg) + u"/" + T(Text::kDgs));
        Line(Text::kDacMode, ParamId::DACMode);
        m_report.NewParagraph();
        // A Curve1 that rounds to 0 shows the Off text instead of the parameter's display text.
        if (m_model.Parts().Params().Rounded(ParamId::Curve1) == 0)
            Line(Text::kDacCurve, T(Text::kOff));
        else
            Line(Text::kDacCurve, ParamId::Curve1);
        m_report.NewParagraph();
        Line(Text::kRec, ParamId::DACPoints);
        // A value of 0.0009 or less, zero included, leaves this line out; the label follows the
        // model's unit system.
        if (m_model.Parts().Params().Param(ParamId::DBMM)->GetValue() > 0.0009f) {
            m_report.NewParagraph();
            Line(m_model.GetUnits() == UnitSystem::Imperial ? Text::kDbPerIn : Text::kDbPerMm, ParamId::DBMM);
        }
    }

    void MeasureCells()
    {
        Cell(3, 2, T(kMeasureHeading));
        // The cell's lines depend on the family; only flaw detection also uses the neighbouring
        // cell at row 3, column 3.
        switch (m_model.GetMeasuringKind()) {
        case MeasuringFamily::FlawDetection:
            Line(Text::kProbeDelay, ParamId::ProbeDelay);
            m_report.NewParagraph();
            Line(Text::kMeasMode, ParamId::MeasMode);
            Cell(3, 3, u"");
            Line(Text::kAngle, ParamId::Angle);
            m_report.NewParagraph();
            m_report.EndTable();
            m_report.SetAlignment(0);
            m_report.SetFontSize(9);
            break;
        case MeasuringFamily::Thickness: {
            std::u16string delay = T(Text::kOff);
            // The delay reads Off unless AutoDelay rounds to non-zero. Otherwise the time of
            // flight is given with two decimals, padded with spaces on the left to at least four
            // characters, then followed by a space and the microseconds unit.
            if (m_model.Parts().Params().Rounded(ParamId::AutoDelay) != 0) {
                std::string v = FormatFixed(m_model.Parts().Measurement().GetTofMicroseconds(), 2);
                if (v.size() < 4)
                    v.insert(0, 4 - v.size(), ' ');
                delay = Utf16(v + " ") + T(Text::kMicroseconds);
            }
            // Label and value are joined with " = " here, unlike Line's bare "=".
            m_report.AddText(T(Text::kDelay) + u" = " + delay);
            m_report.NewParagraph();
            break;
        }
        case MeasuringFamily::Corrosion:
            m_report.AddText(T(Text::kMeasMode) + u" = " +
                             T(m_model.Parts().Params().Rounded(ParamId::Multiecho) != 0 ? Text::kZeroToFirst
                                                                                         : Text::kMultiEcho));
            m_report.NewParagraph();
            Line(Text::kProbeDelay, ParamId::ProbeDelay);
            m_report.NewParagraph();
            break;
        }
    }

    CPrinter& m_report;
    CKamselPP& m_model;
    const ITextSource& m_texts;
};

} // namespace

void BuildRecordReport(CPrinter& report, CKamselPP& model, const ITextSource& texts, const std::string& path,
                       const std::u16string& comment, const ReportImage* ascan)
{
    // The margins are set before any content; the calls below add the report's parts in the order
    // they print.
    report.SetPageSetup(25, 20, 25, 20);
    Builder b(report, model, texts);
    b.Title();
    b.FileLine(path, comment);
    b.Picture(ascan);
    b.Results();
    b.SettingsTable();
}

std::string ProposedReportPath(const std::string& viewedPath, const std::string& cacheFolder,
                               const std::string& documentsFolder, const std::string& extension)
{
    std::string folder, name;
    const auto baseName = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
    std::string cache = cacheFolder;
    // The trailing '/' makes the prefix test match whole folder names only: a cache of "/c" does
    // not match "/cx/f".
    if (!cache.empty() && cache.back() != '/')
        cache += '/';
    // A path starting with "###", or one inside the cache folder, gets documentsFolder; any other
    // path keeps its own folder.
    if (viewedPath.rfind("###", 0) == 0) {
        folder = documentsFolder;
        // The three-character marker is dropped before the base name is taken.
        name = baseName(viewedPath.substr(3));
    } else if (!cache.empty() && viewedPath.rfind(cache, 0) == 0) {
        folder = documentsFolder;
        name = baseName(viewedPath);
    } else {
        const size_t slash = viewedPath.find_last_of('/');
        // A path without a slash leaves the folder empty, and then the bare name is returned.
        folder = slash == std::string::npos ? std::string() : viewedPath.substr(0, slash);
        name = baseName(viewedPath);
    }
    // The extension is the name's own: a point in a folder name is not one.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // The extension is appended as given, so it must carry its own dot: "/d/run.1/f.set" with
    // ".doc" becomes "/d/run.1/f.doc", and so does "/d/run.1/f".
    name += extension;
    if (folder.empty())
        return name;
    // No second slash is inserted when the folder already ends in '/'.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace torvo
