// File/Print of a review window to each destination: PDF files read back with pdftotext, Word
// documents unpacked and their main part parsed, printers that do not exist, and files that cannot
// be written.
#include "PlugInFixture.h"

#include "platform/ReplacingFile.h"
#include "plugin/CKamselPP.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pluginui
{
namespace
{

namespace fs = std::filesystem;

// Output of a tool, or a null string when it cannot be run or does not end within `limitMs`.
QString RunTool(const QString& program, const QStringList& arguments, int limitMs = 60000)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(limitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Simplified(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

struct Para {
    QString alignment;
    QString text;
    bool picture = false;
    bool pageBreakBefore = false;
    bool inTable = false;
};

struct WordContent {
    std::vector<Para> paragraphs;
    int tables = 0;
    QStringList gridColumns, rowHeights;
    QString pictureWidth, leftMargin;
};

WordContent ParseDocumentXml(const QByteArray& xml)
{
    WordContent out;
    QXmlStreamReader r(xml);
    int tableDepth = 0;
    Para* p = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        const QString name = r.qualifiedName().toString();
        if (r.isStartElement()) {
            const auto attr = [&](const char* a) {
                return r.attributes().value(QLatin1String(a)).toString();
            };
            if (name == QLatin1String("w:tbl")) {
                ++tableDepth;
                ++out.tables;
            } else if (name == QLatin1String("w:p")) {
                out.paragraphs.push_back({});
                p = &out.paragraphs.back();
                p->inTable = tableDepth > 0;
            } else if (p && name == QLatin1String("w:jc")) {
                p->alignment = attr("w:val");
            } else if (p && name == QLatin1String("w:pageBreakBefore")) {
                p->pageBreakBefore = true;
            } else if (p && name == QLatin1String("w:t")) {
                p->text += r.readElementText();
            } else if (p && name == QLatin1String("wp:extent")) {
                p->picture = true;
                out.pictureWidth = attr("cx");
            } else if (name == QLatin1String("w:gridCol")) {
                out.gridColumns << attr("w:w");
            } else if (name == QLatin1String("w:trHeight")) {
                out.rowHeights << attr("w:val");
            } else if (name == QLatin1String("w:pgMar")) {
                out.leftMargin = attr("w:left");
            }
        } else if (r.isEndElement()) {
            if (name == QLatin1String("w:tbl"))
                --tableDepth;
            else if (name == QLatin1String("w:p"))
                p = nullptr;
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

class ReportOutput : public PlugInTest
{
  protected:
    // Opens the record and prints it to `destination`; the file dialog answers `answer`.
    CRecordViewDlg* OpenAndPrint(const std::string& record, const std::u16string& destination,
                                 const QString& answer)
    {
        handle = Open(record);
        CRecordViewDlg* window = module.Window(handle);
        if (!window)
            return nullptr;
        module.SetPrinterName(destination.c_str());
        window->SetSaveFileChooser(
            [this, answer](QWidget*, const QString& title, const QString& proposed, const QString& filter) {
                asked = {title, proposed, filter};
                return answer;
            });
        window->OnFilePrint();
        return window;
    }
    void TearDown() override
    {
        if (handle)
            module.ReleasePPWindow(handle);
        PlugInTest::TearDown();
    }

    TorvoPPHandle handle = 0;
    QStringList asked;
};

class ReportOfEachFamily : public ReportOutput, public ::testing::WithParamInterface<FamilyCase>
{
};

TEST_P(ReportOfEachFamily, ToPdfHoldsTitleFileResultsAndSettingsOnOnePage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const FamilyCase& c = GetParam();
    const std::string record = Saved(c.spec, c.name);
    const QString pdf = QString::fromStdString(Path("report.pdf"));
    CRecordViewDlg* window = OpenAndPrint(record, u"##PDF##", pdf);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(asked.value(0), QStringLiteral("Host Save/Open"));
    EXPECT_EQ(asked.value(1), QString::fromStdString(Path(c.name) + ".pdf"));

    const QString raw = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_EQ(raw.count(QLatin1Char('\f')), 1) << "pages";
    const QString text = Simplified(raw);
    const QString file = QString::fromStdString(std::string(c.name) + "." + RecordExtension(c.spec));
    CKamselPP& model = *window->Model();
    auto value = [&](int param) {
        return Simplified(QString::fromStdU16String(
            model.Parts().Params().Param(static_cast<ParamId>(param))->GetDisplayText()));
    };
    QStringList expected = {QStringLiteral("Velora Torvo A-Scan and Setup List"),
                            file + QStringLiteral(" - ") + QString::fromStdU16String(c.spec.comment),
                            QStringLiteral("BASICS:"),
                            QStringLiteral("Gain=") + value(4),
                            QStringLiteral("Range=") + value(8),
                            QStringLiteral("PULSER:"),
                            QStringLiteral("PRF=") + value(3),
                            QStringLiteral("GATE A:"),
                            QStringLiteral("A Start=") + value(13),
                            QStringLiteral("DAC/TCG/DGS:"),
                            QStringLiteral("MEASURE:")};
    if (c.spec.family == 0) {
        expected << QStringLiteral("s(A) = ") << QStringLiteral("Probe Delay=") + value(12)
                 << QStringLiteral("Angle=") + value(28);
    } else {
        expected << Simplified(window->ResultLine());
        expected << (c.spec.family == 1 ? QStringLiteral("Delay = ") : QStringLiteral("Meas Mode = "));
    }
    for (const QString& e : expected)
        EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\nin: " << text.toStdString();
    // Nothing but the report is left in the folder.
    EXPECT_FALSE(fs::exists(Path("report.pdf") + ".part"));
}

INSTANTIATE_TEST_SUITE_P(SavedAgainstTheSimulator, ReportOfEachFamily,
                         ::testing::Values(FamilyCase{{0, 0, 0, u"Weld 7"}, "flaw_metric"},
                                           FamilyCase{{1, 0, 0, u"Pipe 3"}, "thickness_metric"},
                                           FamilyCase{{2, 1, 1, u"Tank wall in"}, "corrosion_r_inch"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ReportOutput, ToWordHoldsAlignedParagraphsTheTableAndThePicture)
{
    const std::string record = Saved({0, 0, 0, u"Weld 7"}, "weld");
    const QString docx = QString::fromStdString(Path("chosen")); // the extension is added
    ASSERT_NE(OpenAndPrint(record, u"##MSWORD##", docx), nullptr);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(asked.value(1), QString::fromStdString(Path("weld.docx")));
    EXPECT_TRUE(asked.value(2).contains(QStringLiteral("*.docx")));
    ASSERT_TRUE(fs::exists(Path("chosen.docx")));

    const QString list = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), docx + ".docx"});
    EXPECT_TRUE(list.contains(QStringLiteral("word/media/picture1.png"))) << list.toStdString();
    const QString xml = RunTool(QStringLiteral("unzip"),
                                {QStringLiteral("-p"), docx + ".docx", QStringLiteral("word/document.xml")});
    ASSERT_FALSE(xml.isEmpty());
    const WordContent w = ParseDocumentXml(xml.toUtf8());

    ASSERT_FALSE(w.paragraphs.empty());
    EXPECT_EQ(w.paragraphs[0].text, QStringLiteral("Velora Torvo A-Scan and Setup List"));
    EXPECT_EQ(w.paragraphs[0].alignment, QStringLiteral("center"));
    const auto fileLine = std::find_if(w.paragraphs.begin(), w.paragraphs.end(), [](const Para& p) {
        return p.text == QStringLiteral("weld.tfd - Weld 7");
    });
    ASSERT_NE(fileLine, w.paragraphs.end());
    EXPECT_EQ(fileLine->alignment, QStringLiteral("center"));
    EXPECT_TRUE(
        std::any_of(w.paragraphs.begin(), w.paragraphs.end(), [](const Para& p) { return p.picture; }));
    EXPECT_EQ(w.pictureWidth, QStringLiteral("5429250")); // 150 mm at 2.85 pt/mm
    EXPECT_EQ(w.tables, 1);
    EXPECT_EQ(w.gridColumns, QStringList(4, QStringLiteral("2280"))); // 40 mm: 114 pt
    EXPECT_EQ(w.rowHeights, QStringList(4, QStringLiteral("1140")));  // 20 mm: 57 pt
    EXPECT_EQ(w.leftMargin, QStringLiteral("1425"));                  // 25 mm: 71.25 pt
    // Cell lines keep their own left alignment, apart from the centred body paragraphs.
    const auto gain = std::find_if(w.paragraphs.begin(), w.paragraphs.end(),
                                   [](const Para& p) { return p.text.startsWith(QStringLiteral("Gain=")); });
    ASSERT_NE(gain, w.paragraphs.end());
    EXPECT_TRUE(gain->inTable);
    EXPECT_EQ(gain->alignment, QStringLiteral("left"));
}

TEST_F(ReportOutput, AnOfficeSuiteConvertsTheWordDocument)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString docx = QString::fromStdString(Path("weld.docx"));
    ASSERT_NE(OpenAndPrint(Saved({0, 0, 0, u"Weld 7"}, "weld"), u"##MSWORD##", docx), nullptr);
    ASSERT_TRUE(TakeMessages().empty());
    const QString out = QString::fromStdString(Path("converted"));
    // A profile of its own: a fresh one is never shared with another run, and a running suite on the
    // same profile would take the conversion over. Creating it makes the start slow: over three
    // minutes were seen at a load of 36 on eight cores, so the suite gets ten (the test's own
    // time-out is longer still).
    const QString profile = QUrl::fromLocalFile(QString::fromStdString(Path("office-profile"))).toString();
    RunTool(office,
            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
             QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out, docx},
            600000);
    EXPECT_TRUE(fs::exists(Path("converted/weld.pdf")));
}

// A report saved into a folder another account may write: that account swaps the temporary file
// for a link to a file of root's right after it is made. The report is written through the
// descriptor that made the temporary file, never opened again by name: the file behind the link
// keeps its content, no link takes the report's name, and the operator is told it was not written.
TEST_F(ReportOutput, ALinkSwappedInForTheTemporaryFileLeadsTheReportNowhere)
{
    const std::string record = Saved({0, 0, 0, u"Weld 7"}, "weld");
    const std::string sentinel = WriteBytes("root-only.conf", {'k', 'e', 'p', 't'});
    for (const auto& [destination, name] :
         {std::pair{u"##PDF##", "swapped.pdf"}, std::pair{u"##MSWORD##", "swapped.docx"}}) {
        SCOPED_TRACE(name);
        int swaps = 0;
        torvo::ReplacingFile::SetCreatedHook([&](const std::string& temporary) {
            ++swaps;
            ::unlink(temporary.c_str());
            ASSERT_EQ(::symlink(sentinel.c_str(), temporary.c_str()), 0);
        });
        ASSERT_NE(OpenAndPrint(record, destination, QString::fromStdString(Path(name))), nullptr);
        torvo::ReplacingFile::SetCreatedHook({});
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(ReadBytes(sentinel), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(Path(name))));
        const std::vector<QString> messages = TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The report could not be written to\n")))
            << messages[0].toStdString();
        module.ReleasePPWindow(handle);
        handle = 0;
    }
}

TEST_F(ReportOutput, FailuresAreShownAndNothingIsCalledDone)
{
    const std::string record = Saved({1, 0, 0, u""}, "pipe");

    ASSERT_NE(OpenAndPrint(record, u"no printer has this name 7f3a", {}), nullptr);
    EXPECT_EQ(
        TakeMessages(),
        std::vector<QString>{QStringLiteral(
            "The report was not printed: the printer \"no printer has this name 7f3a\" is not available.")});
    EXPECT_TRUE(asked.isEmpty());
    module.ReleasePPWindow(handle);

    // A folder that does not exist: the message names the file, and nothing is written.
    const QString missing = QString::fromStdString(Path("no such folder/report.pdf"));
    ASSERT_NE(OpenAndPrint(record, u"##PDF##", missing), nullptr);
    const std::vector<QString> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The report could not be written to\n") + missing))
        << messages[0].toStdString();
    module.ReleasePPWindow(handle);

    // The same for a Word document; an existing file of that name is left as it was.
    WriteBytes("kept.docx", {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(Path("").c_str(), 0500), 0);
    ASSERT_NE(OpenAndPrint(record, u"##MSWORD##", QString::fromStdString(Path("kept.docx"))), nullptr);
    ::chmod(Path("").c_str(), 0700);
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_EQ(TakeMessages().size(), 1u);
        EXPECT_EQ(ReadBytes(Path("kept.docx")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
    module.ReleasePPWindow(handle);

    // A cancelled dialog ends the command quietly.
    ASSERT_NE(OpenAndPrint(record, u"##PDF##", QString()), nullptr);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_FALSE(asked.isEmpty());
}

} // namespace
} // namespace pluginui
