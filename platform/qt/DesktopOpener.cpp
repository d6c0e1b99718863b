#include "platform/qt/DesktopOpener.h"

#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace torvo
{

namespace
{

// How a helper program ended, besides its exit status.
constexpr int kNotStarted = -1, kCrashed = -2;
// xdg-open's exit statuses.
constexpr int kOpened = 0, kNoMethod = 3, kActionFailed = 4;

using Ended = std::function<void(int code, const QByteArray& output)>;

// Runs `program`; `ended` gets its exit status (or kNotStarted, kCrashed) and, when `keepOutput`,
// its standard output. Its messages would go to a standard error nobody reads.
void Run(const QString& program, const QStringList& arguments, QObject* owner, bool keepOutput, Ended ended)
{
    auto* process = new QProcess(owner);
    if (!keepOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto report = std::make_shared<Ended>(std::move(ended));
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return; // a crash ends in finished() as well
        (*report)(kNotStarted, {});
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report, keepOutput](int code, QProcess::ExitStatus status) {
                         (*report)(status == QProcess::NormalExit ? code : kCrashed,
                                   keepOutput ? process->readAllStandardOutput() : QByteArray());
                         process->deleteLater();
                     });
    process->start(program, arguments);
}

} // namespace

void OpenWithDesktop(const QString& path, QObject* owner, std::function<void(DesktopOpening)> done)
{
    OpenWithDesktop(path, owner, std::move(done), ::geteuid() == 0);
}

void OpenWithDesktop(const QString& path, QObject* owner, std::function<void(DesktopOpening)> done,
                     bool asRoot)
{
    auto report = std::make_shared<std::function<void(DesktopOpening)>>(std::move(done));
    const QPointer<QObject> guard(owner);
    if (asRoot) {
        QTimer::singleShot(0, owner, [report] { (*report)(DesktopOpening::NotAsRoot); });
        return;
    }
    Run(QStringLiteral("xdg-open"), {path}, owner, false, [path, guard, report](int code, const QByteArray&) {
        // An owner that goes ends the launch: what its end says is for nobody.
        if (!guard)
            return;
        if (code == kOpened)
            return (*report)(DesktopOpening::Opened);
        // No launcher, or one that found no way at all to open the file.
        if (code == kNotStarted || code == kNoMethod)
            return (*report)(DesktopOpening::NoProgram);
        if (code != kActionFailed)
            return (*report)(DesktopOpening::Unknown);
        // "The action failed" comes both from a desktop's own opener that knows no program for the
        // type and, on a desktop the launcher does not know, from a program it started and waited
        // for that ended with an error status, perhaps long after it showed the file. Whether the
        // desktop names an application (a ".desktop" entry) for the type tells the two apart.
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type}, guard,
            true, [guard, report](int asked, const QByteArray& answer) {
                if (!guard)
                    return;
                if (asked != 0)
                    return (*report)(DesktopOpening::Unknown);
                (*report)(answer.trimmed().endsWith(".desktop") ? DesktopOpening::Unknown
                                                                : DesktopOpening::NoProgram);
            });
    });
}

} // namespace torvo
