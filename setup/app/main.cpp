// TorvoSetup: installs the Torvo programs from the archive built into it, in its window or, with
// --unattended, without one. See setup/SetupSession.h for the options.
#include "setup/SetupSession.h"
#include "setup/app/EmbeddedPayload.h"
#include "setup/ui/CVM1SetupDlg.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    setup::SetupOptions options;
    const setup::SetupOptionsResult parsed = setup::ParseSetupOptions(arguments, options);
    if (!parsed.ok || options.help) {
        if (!parsed.ok)
            std::fprintf(stderr, "TorvoSetup: %s\n", parsed.error.c_str());
        std::fputs(setup::kSetupUsage, parsed.ok ? stdout : stderr);
        return parsed.ok ? 0 : 2;
    }
    setup::SetupSession session;
    const std::string refused = session.Configure(options);
    if (options.unattended) {
        if (!refused.empty()) {
            std::fprintf(stderr, "TorvoSetup: %s\n", refused.c_str());
            return 2;
        }
        session.Unpack(EmbeddedPayload());
        return setup::RunUnattended(session);
    }

    QApplication app(argc, argv);
    if (!refused.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Velora Setup"), QString::fromStdString(refused));
        return 2;
    }
    session.Unpack(EmbeddedPayload());
    setup::ProcessRunner runner;
    int result = 0;
    {
        setup::CVM1SetupDlg dialog(session, runner);
        dialog.exec();
        // Leaving without installing is no failure; an install that went wrong is.
        result = dialog.LastStatus() == setup::InstallOutcome::InstalledWithErrors ? 1 : 0;
    }
    if (const std::string why = session.Finish(); !why.empty())
        std::fprintf(stderr, "TorvoSetup: %s\n", why.c_str());
    return result;
}
