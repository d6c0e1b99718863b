#include "shell/ui/UnstoredNotice.h"

#include "shell/ui/CCommentDlg.h"
#include "shell/ui/ShowMessage.h"

#include <QWidget>

#include <cstdio>
#include <functional>
#include <iterator>

namespace
{

// Texts of the two forms of the line and of its parts, with their English.
constexpr int kNotStored = 320;
constexpr int kStorageFull = 321;
constexpr int kUnfinished = 346;
constexpr int kUnconfirmed = 347;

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
    {345, "Logger position", 332, "try again from the screen"},
};
static_assert(std::size(kLines) == size_t(Unstored::LoggerCursor) + 1, "one line for each Unstored");

QString Compose(const QWidget* owner, Unstored what, WriteFailure why)
{
    // Without an owner (the log line) the English texts.
    const auto text = [owner](int n, const char* english) {
        return owner ? LanguageText(owner, n, QString::fromUtf8(english)) : QString::fromUtf8(english);
    };
    const Line& line = kLines[size_t(what)];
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

void Show(QWidget* owner, const QString& english, const std::function<QString()>& shown)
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
    notice->text = shown();
    notice->Create();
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
    Show(owner, ComposeUnfinished(nullptr, what, known),
         [&] { return ComposeUnfinished(owner, what, known); });
}

void TellUnstored(QWidget* owner, Unstored what, WriteFailure why)
{
    Show(owner, Compose(nullptr, what, why), [&] { return UnstoredText(owner, what, why); });
}
