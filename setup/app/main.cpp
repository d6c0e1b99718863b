// TorvoSetup: installs the Torvo programs from the archive built into it, in its window or, with
// --unattended, without one. See setup/SetupSession.h for the options.
#include "platform/NumericLocale.h"
#include "platform/RootEnvironment.h"
#include "platform/qt/QtTranslations.h"
#include "setup/SetupSession.h"
#include "setup/app/EmbeddedPayload.h"
#include "setup/ui/CVM1SetupDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// An interrupt (Ctrl+C, the session ending) ends the installer the way Exit does, so that its
// working folder is removed; an install that is running is finished first. The handler only
// writes to a pipe.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int)
{
    g_interrupted = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

bool CatchInterrupts()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A terminal or pipe that no one reads any more (`| head -1`) never stops an install half-way:
    // what cannot be written is lost, the install goes on. The uninstallers it starts inherit this.
    std::signal(SIGPIPE, SIG_IGN);
    // Root's own folders before anything reads one, Qt and the programs the install runs included.
    // Under sudo the caller's language choice is still read, from their own settings file alone.
    torvo::TakeOwnEnvironment("TorvoSetup", argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    torvo::setup::SetupOptions options;
    const torvo::setup::SetupOptionsResult parsed = torvo::setup::ParseSetupOptions(arguments, options);
    if (!parsed.ok || options.help) {
        if (!parsed.ok)
            std::fprintf(stderr, "TorvoSetup: %s\n", parsed.error.c_str());
        std::fputs(torvo::setup::kSetupUsage, parsed.ok ? stdout : stderr);
        return parsed.ok ? 0 : 2;
    }
    torvo::setup::SetupSession session;
    const std::string refused = session.Configure(options);
    const bool caught = CatchInterrupts();
    if (options.unattended) {
        if (!refused.empty()) {
            std::fprintf(stderr, "TorvoSetup: %s\n", refused.c_str());
            return 2;
        }
        // Without a window an interrupt lets the install run to its end; then it is removed as usual.
        // One that is still waiting for another install's turn installs nothing.
        session.Unpack(EmbeddedPayload());
        return torvo::setup::RunUnattended(session, [] { return g_interrupted != 0; });
    }

    QApplication app(argc, argv);
    torvo::UseCNumbers();
    // An interrupt answers whatever box is up, the root notice and the installer's questions
    // included, and then ends the installer as Exit does (an install that runs is finished first).
    QPointer<torvo::setup::CVM1SetupDlg> window;
    if (caught) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&window] {
            char bytes[16];
            while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    box->reject();
            if (window)
                window->RequestClose();
        });
    }
    // Qt's own buttons (Yes, No, OK) in the window's language.
    torvo::QtTranslations qtTexts;
    if (session.Texts().Language() == torvo::setup::SetupLanguage::German)
        qtTexts.Apply(QStringLiteral("Deutsch"));
    if (!refused.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Velora Setup"), QString::fromStdString(refused));
        return 2;
    }
    // Said on standard error already; in a box too, for whoever started the installer from a desktop.
    if (const torvo::EnvironmentDecision& taken = torvo::TakenEnvironment(); !taken.reasons.empty()) {
        const torvo::setup::SetupTexts& say = session.Texts();
        std::string reasons;
        for (const std::string& reason : taken.reasons) {
            // "NAME=value: why": the why in the window's language.
            const torvo::ReasonParts parts = torvo::SplitReason(reason);
            reasons += "\n" + (parts.form == 4 ? parts.parts[0] + "=" + parts.parts[1] + ": " +
                                                     say.Failure(parts.parts[2])
                                               : say.Failure(reason));
        }
        std::string text = say("Setup runs as root, started with another account's environment:{1}\n\nIt "
                               "started itself again with root's own environment: root's home {2}, a fixed "
                               "PATH, the display, the language and its own TORVO_ variables; every other "
                               "variable of that account's was dropped.",
                               {reasons, taken.home.empty() ? std::string("-") : taken.home});
        if (!taken.loaderVariables.empty()) {
            std::string names;
            for (const std::string& name : taken.loaderVariables)
                names += (names.empty() ? "" : ", ") + name;
            text += "\n\n" + say("It was started with {1}, which the loader reads before any program can "
                                 "drop it: that account's code may have run as root already.",
                                 {names});
        }
        text += "\n\n" + say("Start root's programs with sudo's default environment (sudo without -E).");
        QMessageBox::information(nullptr, QStringLiteral("Velora Setup"), QString::fromStdString(text));
    }
    int result = 0;
    if (!g_interrupted) {
        session.Unpack(EmbeddedPayload());
        torvo::setup::ProcessRunner runner;
        torvo::setup::CVM1SetupDlg dialog(session, runner);
        window = &dialog;
        dialog.exec();
        // Leaving without installing is no failure; an install that went wrong is.
        result = torvo::setup::Failed(dialog.LastStatus()) ? 1 : 0;
    }
    if (const std::string why = session.Finish(); !why.empty())
        std::fprintf(stderr, "TorvoSetup: %s\n", session.Texts().Failure(why).c_str());
    return result;
}
