#include "shell/ui/UnstoredNotice.h"

#include "link/CRecordCatalog.h"
#include "link/InstrumentNameCodec.h"

#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CommentRender.h"
#include "shell/ui/ControlEnvironment.h"
#include "shell/ui/ShowMessage.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace
{

// Texts of the two forms of the line and of its parts, with their English.
constexpr int kNotStored = 320;
constexpr int kStorageFull = 321;
constexpr int kDecided = 345;
constexpr int kUnfinished = 347;
constexpr int kUnconfirmed = 348;
constexpr int kUnsettled = 380;
constexpr int kSettledStored = 460;
constexpr int kSettledNotStored = 461;

struct Line {
    int what;
    const char* whatEnglish;
    int then;
    const char* thenEnglish;
};

// In the order of Unstored.
constexpr Line kLines[] = {
    {322, "Set-up", 330, "it is kept and stored later"},
    {322, "Set-up", 331, "press Save to try again"},
    {329, "Set-up file", 332, "try again from the screen"},
    {323, "Settings", 331, "press Save to try again"},
    {324, "Measurement unit", 331, "press Save to try again"},
    {325, "Password", 331, "press Save to try again"},
    {326, "Logger layouts", 331, "press Save to try again"},
    {327, "Reading", 332, "try again from the screen"},
    {328, "Log table", 333, "nothing changed"},
    {346, "Logger position", 330, "it is kept and stored later"},
    {322, "Set-up", 0, ""},
};
static_assert(std::size(kLines) == size_t(Unstored::UnkeptSetup) + 1, "one line for each Unstored");
// The set-up that could be kept nowhere, whole lines of their own.
constexpr int kNotStoredNotKept = 540;
constexpr int kStorageFullNotKept = 541;

// Whether the line of `why` says that something was not stored, rather than that it will be.
bool SaysNotStored(WriteFailure why)
{
    return why != WriteFailure::Decided && why != WriteFailure::Unsettled;
}

QString Compose(const QWidget* owner, Unstored what, WriteFailure why)
{
    // Without an owner (the log line) the English texts.
    const auto text = [owner](int n, const char* english) {
        return owner ? LanguageText(owner, n, QString::fromUtf8(english)) : QString::fromUtf8(english);
    };
    const Line& line = kLines[size_t(what)];
    // Decided is no failure: the change is the instrument's, only its confirmation waits.
    if (why == WriteFailure::Decided)
        return text(kDecided, "%1 stored on the instrument once it answers again")
            .arg(text(line.what, line.whatEnglish));
    // Not known to be lost either: the next connection finds it stored or not.
    if (why == WriteFailure::Unsettled)
        return text(kUnsettled, "%1 not confirmed by the instrument: settled at the next connection")
            .arg(text(line.what, line.whatEnglish));
    if (what == Unstored::UnkeptSetup)
        return (why == WriteFailure::StorageFull
                    ? text(kStorageFullNotKept,
                           "%1 not stored, the instrument's storage is full, and not kept")
                    : text(kNotStoredNotKept, "%1 not stored on the instrument and not kept"))
            .arg(text(line.what, line.whatEnglish));
    const QString form = why == WriteFailure::StorageFull
                             ? text(kStorageFull, "%1 not stored, the instrument's storage is full: %2")
                             : text(kNotStored, "%1 not stored on the instrument: %2");
    return form.arg(text(line.what, line.whatEnglish), text(line.then, line.thenEnglish));
}

QString ComposeUnfinished(const QWidget* owner, Unstored what, bool known)
{
    const auto text = [owner](int n, const char* english) {
        return owner ? LanguageText(owner, n, QString::fromUtf8(english)) : QString::fromUtf8(english);
    };
    const Line& line = kLines[size_t(what)];
    const QString form = known
                             ? text(kUnfinished, "%1 changed in part: completed once the instrument answers")
                             : text(kUnconfirmed, "%1 change not confirmed: settled at the next connection");
    return form.arg(text(line.what, line.whatEnglish));
}

} // namespace

QList<QRect> CaptionBands(const QWidget* owner)
{
    QList<QRect> bands;
    for (const COwnerDrawButton* button : owner->findChildren<COwnerDrawButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const auto* large = qobject_cast<const CLargeButton*>(button);
        const double points = large ? large->FittingFontSize() : 18.0;
        const QFont font = controls::ControlFont(button, 0, float(points), controls::kFontBold);
        const QFontMetrics fm(font);
        const int lines = fm.horizontalAdvance(button->text()) > button->width() ? 2 : 1;
        const int height = std::min(button->height(), fm.height() * lines + 4);
        const QPoint topLeft = button->mapToGlobal(QPoint(0, (button->height() - height) / 2));
        bands.append(QRect(topLeft, QSize(button->width(), height)));
    }
    return bands;
}

namespace
{

// The line, broken after its first part when it would be wider than the owner.
QString Fitted(const QWidget* owner, const QString& line)
{
    const QFont font = controls::ControlFont(owner, 0, controls::comment::kPoints, controls::kFontBold);
    const int colon = int(line.indexOf(QLatin1String(": ")));
    if (colon < 0 || controls::CommentSize(line, font).width() <= owner->width())
        return line;
    return line.left(colon + 1) + QLatin1Char('\n') + line.mid(colon + 2);
}

// A line told, with the notice that shows it, while that notice stays up.
struct Told {
    QString shown;
    QString english;
    QPointer<CCommentDlg> notice;
    QElapsedTimer since;
};

std::vector<Told>& ToldList()
{
    static std::vector<Told> told;
    return told;
}

// A line is shown while its notice is up, or held to show after a box; one that closes itself also
// for its time since it was told.
bool StillShown(const Told& t)
{
    if (t.notice && t.notice->untilAcknowledged)
        return t.notice->IsUp() || t.notice->IsHeld();
    return !t.since.hasExpired(CCommentDlg::kCloseAfterMs);
}

void Remember(const QString& shown, const QString& english, CCommentDlg* notice)
{
    std::vector<Told>& told = ToldList();
    std::erase_if(told, [](const Told& t) { return !StillShown(t); });
    Told line{shown, english, notice, {}};
    line.since.start();
    told.push_back(std::move(line));
}

void Show(QWidget* owner, const QString& english, const std::function<QString()>& shown, bool notStored)
{
    // The log line stays in English, whatever the operator reads.
    std::fprintf(stderr, "Torvo: %s\n", english.toLocal8Bit().constData());
    if (!owner)
        return;
    auto* notice =
        owner->findChild<CCommentDlg*>(QStringLiteral("unstoredNotice"), Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new CCommentDlg(owner);
        notice->setObjectName(QStringLiteral("unstoredNotice"));
    }
    notice->owner = owner;
    notice->text = Fitted(owner, shown());
    // What was not stored must be read: it stays until the operator acknowledges it.
    notice->untilAcknowledged = notStored;
    // Over the page, but not over what its buttons say.
    notice->keepClear = CaptionBands(owner);
    notice->Create();
    Remember(notice->text, english, notice);
}

// What the next look did, by the file's kind: which thing, and what the operator can do when it
// was undone.
std::optional<Line> SettledLine(const std::string& file, bool reading)
{
    if (reading)
        return Line{327, "Reading", 462, "measure again"};
    const std::string upper = InstrumentNameCodec::ToUpperAscii(file);
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".IND") != 0 &&
        CRecordCatalog::IsKnownType(std::string_view(upper).substr(upper.size() - 3)))
        return Line{329, "Set-up file", 463, "save it again"};
    if (upper.rfind("KMSEL", 0) == 0)
        return kLines[size_t(Unstored::KeptSetup)];
    if (upper == "SETUP.INI")
        return kLines[size_t(Unstored::Settings)];
    // Init.ini is written alone only for a data-logger cursor (a unit or layout change tells its
    // own write in its own line), and a cursor not stored stays kept for its logger's next screen.
    if (upper == "INIT.INI")
        return kLines[size_t(Unstored::LoggerCursor)];
    if (upper == "LCKDT.INI")
        return kLines[size_t(Unstored::Password)];
    if (upper == "LOG.INI" || upper.rfind("RTLOGS", 0) == 0)
        return kLines[size_t(Unstored::RealTimeTable)];
    return std::nullopt;
}

QString ComposeSettled(const QWidget* owner, const Line& line, bool stored)
{
    const auto text = [owner](int n, const char* english) {
        return owner ? LanguageText(owner, n, QString::fromUtf8(english)) : QString::fromUtf8(english);
    };
    if (stored)
        return text(kSettledStored, "%1 cut short at the last connection: stored on the instrument")
            .arg(text(line.what, line.whatEnglish));
    return text(kSettledNotStored, "%1 cut short at the last connection: not stored on the instrument, %2")
        .arg(text(line.what, line.whatEnglish), text(line.then, line.thenEnglish));
}

} // namespace

QString UnstoredText(const QWidget* owner, Unstored what, WriteFailure why)
{
    return Compose(owner, what, why);
}

QString UnfinishedText(const QWidget* owner, Unstored what, bool known)
{
    return ComposeUnfinished(owner, what, known);
}

void TellUnfinished(QWidget* owner, Unstored what, bool known)
{
    Show(
        owner, ComposeUnfinished(nullptr, what, known), [&] { return ComposeUnfinished(owner, what, known); },
        false);
}

void TellUnstored(QWidget* owner, Unstored what, WriteFailure why)
{
    Show(
        owner, Compose(nullptr, what, why), [&] { return UnstoredText(owner, what, why); },
        SaysNotStored(why));
}

void TellKeptOnInstrument(QWidget* owner, Unstored what)
{
    struct Kept {
        Unstored what;
        int text;
        const char* english;
    };
    static constexpr Kept kKept[] = {
        {Unstored::LoggerReading, 435,
         "Reading not stored in the data logger: the cell was changed on the instrument since, and the "
         "instrument's data logger is kept as it is"},
    };
    for (const Kept& k : kKept) {
        if (k.what != what)
            continue;
        Show(
            owner, QString::fromUtf8(k.english),
            [&] { return LanguageText(owner, k.text, QString::fromUtf8(k.english)); }, true);
        return;
    }
}

namespace
{
// The change's line, then what the loggers hold, each part in the given texts.
QString ComposeChangeSettled(const std::function<QString(int, const char*)>& text,
                             const ChangeSettled& settled, const QString& between)
{
    const bool unit = settled.what == Unstored::Unit;
    const bool changed = settled.changed;
    const std::array<bool, 2>& emptied = settled.emptied;
    QString line;
    // The plan itself was cut: nothing of the change was made, and no logger was touched.
    if (!settled.decided)
        return !settled.kindKnown
                   ? text(962, "Measurement unit or logger layouts not changed on the instrument: the change "
                               "was cut short at the last connection before any of its files was changed; "
                               "make it again")
               : unit
                   ? text(960, "Measurement unit not changed on the instrument: the change was cut short at "
                               "the last connection before any of its files was changed; change it again")
                   : text(961,
                          "Logger layouts not changed on the instrument: the change was cut short at the "
                          "last connection before any of its files was changed; change them again");
    if (changed)
        line = unit ? text(452, "Measurement unit changed on the instrument at this connection, as decided "
                                "at the last one: the set-ups it held before the change were removed")
                    : text(453, "Logger layouts changed on the instrument at this connection, as decided at "
                                "the last one");
    else
        line = unit ? text(436, "Measurement unit not changed on the instrument: its files were changed on "
                                "the instrument since, and are kept as they are")
                    : text(437, "Logger layouts not changed on the instrument: its files were changed on the "
                                "instrument since, and are kept as they are");
    if (emptied[0] && emptied[1])
        return line + between + text(455, "Both data loggers hold no readings: the change formatted them");
    for (size_t i = 0; i < 2; ++i)
        if (emptied[i])
            return line + between +
                   text(454, "%1 data logger holds no readings: the change formatted it")
                       .arg(i == 0 ? text(74, "Thickness") : text(116, "Corrosion"));
    return line;
}
} // namespace

QString ChangeSettledText(const QWidget* owner, const ChangeSettled& settled)
{
    const auto text = [owner](int n, const char* english) {
        return owner ? LanguageText(owner, n, QString::fromUtf8(english)) : QString::fromUtf8(english);
    };
    if (!owner)
        return ComposeChangeSettled(text, settled, QStringLiteral(". "));
    // Each of its lines broken after its first part where it would be wider than the owner.
    QStringList lines = ComposeChangeSettled(text, settled, QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = Fitted(owner, line);
    return lines.join(QLatin1Char('\n'));
}

QString ChangeSettledText(const QWidget* owner, Unstored what, bool changed,
                          const std::array<bool, 2>& emptied)
{
    return ChangeSettledText(owner, ChangeSettled{what, changed, emptied});
}

void TellChangeSettled(QWidget* owner, const ChangeSettled& settled)
{
    // A change not made, or readings a format took, must be read: such a line stays.
    const bool lost = !settled.changed || settled.emptied[0] || settled.emptied[1];
    Show(
        owner, ChangeSettledText(nullptr, settled), [&] { return ChangeSettledText(owner, settled); }, lost);
}

void TellChangeSettled(QWidget* owner, Unstored what, bool changed, const std::array<bool, 2>& emptied)
{
    TellChangeSettled(owner, ChangeSettled{what, changed, emptied});
}

ToldLines TakeLinesStillShown()
{
    ToldLines lines;
    for (Told& told : ToldList()) {
        if (!StillShown(told))
            continue;
        if (!lines.shown.contains(told.shown)) {
            lines.shown.append(told.shown);
            lines.english.append(told.english);
        }
        if (told.notice)
            told.notice->Destroy();
    }
    ToldList().clear();
    return lines;
}

QString SettledText(const QWidget* owner, const std::string& file, bool stored, bool reading)
{
    const std::optional<Line> line = SettledLine(file, reading);
    if (!line)
        return {};
    const QString text = ComposeSettled(owner, *line, stored);
    return owner ? Fitted(owner, text) : text;
}
