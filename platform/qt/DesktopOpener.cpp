#include "platform/qt/DesktopOpener.h"

#include <QProcess>

namespace torvo
{

void OpenWithDesktop(const QString& path, QObject* owner, std::function<void()> onFailure)
{
    // The launcher's exit status is the only word on whether a program took the file; its own
    // messages would go to a standard error nobody reads.
    auto* launcher = new QProcess(owner);
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());
    auto failed = std::make_shared<std::function<void()>>(std::move(onFailure));
    QObject::connect(launcher, &QProcess::errorOccurred, launcher,
                     [launcher, failed](QProcess::ProcessError e) {
                         if (e != QProcess::FailedToStart)
                             return; // a crash ends in finished() as well
                         if (*failed)
                             (*failed)();
                         launcher->deleteLater();
                     });
    QObject::connect(launcher, &QProcess::finished, launcher,
                     [launcher, failed](int code, QProcess::ExitStatus status) {
                         if ((status != QProcess::NormalExit || code != 0) && *failed)
                             (*failed)();
                         launcher->deleteLater();
                     });
    launcher->start(QStringLiteral("xdg-open"), {path});
}

} // namespace torvo
