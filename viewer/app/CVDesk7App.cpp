#include "viewer/app/CVDesk7App.h"

#include "link/UsbLibrary.h"
#include "platform/FolderTrust.h"
#include "platform/ISettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "platform/UserCache.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/QtTranslations.h"
#include "platform/qt/ShutdownSignals.h"
#include "platform/qt/UserFolders.h"
#include "shell/ui/ModalLoops.h"
#include "shell/ui/ShowMessage.h"
#include "viewer/CViewerLanguage.h"
#include "viewer/PlugInHost.h"
#include "viewer/ViewerUsbLibrary.h"
#include "viewer/ui/CVDesk7Dlg.h"
#include "viewer/ui/DeviceNotifier.h"
#include "viewer/ui/ViewerInstance.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace
{
// Root run with another account's environment: 416 to 418, one for each home root took.
constexpr int kTextRootEnvironment = 416;
} // namespace

CVDesk7App::CVDesk7App() : m_folders(DefaultUsbLibraryFolders()) {}

void CVDesk7App::NameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("TorvoViewer"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
}

int CVDesk7App::Run()
{
    using namespace torvo::viewer;
    const QString title = QString::fromLatin1(CVDesk7Dlg::kTitle);

    // Ctrl+C, a closing terminal or the session's end: the viewer ends as on File/Exit, storing its
    // settings, also when a dialog or message box is open at the time. Caught from the start, so
    // that one that comes during the start-up waits for the window instead of killing the process.
    torvo::ShutdownSignals interrupts;
    QEventLoop running;
    bool interrupted = false;
    QObject::connect(&interrupts, &torvo::ShutdownSignals::received, [&] {
        interrupted = true;
        // Every dialog's loop returns, and the code under it runs on to this loop, which ends; the
        // window is ended from there, when nothing of a review window is running any more.
        controls::EndModalLoops();
        running.quit();
    });

    // 1. One viewer per user: a running one comes forward, or hands over after a language change.
    ViewerInstance instance;
    switch (instance.ClaimInstance()) {
    case ViewerInstance::Claim::Forwarded:
        return 0;
    case ViewerInstance::Claim::Refused:
        return 1; // another viewer runs; why is on standard error
    case ViewerInstance::Claim::Run:
        break;
    }
    instance.Serve();

    // 3. Word documents are written by the plug-in itself: the destination is always there.
    const bool wordAvailable = true;

    // 4. Without the USB library the viewer runs without the instrument.
    LoadUSBLibraryFrom(m_folders);

    // 7, 8. The language file beside the program, and the operator's language.
    // The operating program's store, for the operator's language that both programs share.
    std::unique_ptr<torvo::ISettingsStore> programSettings = torvo::QtSettingsStore::OpenVelora();
    if (!programSettings)
        programSettings = std::make_unique<torvo::MemorySettingsStore>();
    CViewerLanguage language;
    const std::vector<std::string>& folders = m_folders;
    bool loaded = false;
    for (const std::string& folder : folders)
        loaded = loaded || language.LoadFromFolder(folder);
    if (!loaded) {
        const QString text = QStringLiteral("Language support file is missing or corrupted");
        std::fprintf(stderr, "TorvoViewer: %s\n", qPrintable(text));
        // Without a screen nobody could close the box.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, title, text);
        UnloadUSBLibrary();
        return 1;
    }
    language.LoadLanguageSetting(*programSettings);
    // Qt's own dialogs and key names in the same language; a change of language restarts the viewer.
    torvo::QtTranslations qtTexts;
    if (const CViewerLanguage::LanguageList list = language.Languages(); list.current >= 0)
        qtTexts.Apply(QString::fromStdU16String(list.names[size_t(list.current)]));

    // 9. The printers, in the print system's order; listed once the window is drawn, since loading
    // the print system costs more than the rest of the start-up that needs no printer.
    ViewerContext context;
    context.listPrinters = [](QStringList& names, QString& defaultName) {
        names = QPrinterInfo::availablePrinterNames();
        defaultName = QPrinterInfo::defaultPrinterName();
    };
    context.wordAvailable = wordAvailable;

    // 11. The plug-in, loaded by the window once it is drawn: loading it costs more than all the
    // rest of the start-up. Without it the viewer still runs and says so.
    PlugInTable plugIns;
    context.loadPlugIns = [&plugIns, &folders](std::string& why) {
        return plugIns.LoadPlugIn(folders, &why) != 0;
    };

    // 12. The main window.
    std::unique_ptr<torvo::QtSettingsStore> viewerSettings = torvo::QtSettingsStore::OpenViewer();
    context.language = &language;
    context.plugIns = &plugIns;
    context.instrument = torvo::viewer::Instrument();
    context.settings = viewerSettings.get();
    context.programSettings = programSettings.get();
    context.instance = &instance;
    context.documentsFolder = QString::fromStdString(torvo::DocumentsFolder());
    // Instrument files are read into the user's own cache, never a folder shared between users.
    // Its copies go only where no other account may change them, nor lead root's writes elsewhere
    // through a link.
    if (!torvo::UserCacheFolder().empty()) {
        const std::string cache = torvo::InstrumentCacheFolder();
        if (const std::string why = torvo::CheckTrustedPath(cache); why.empty())
            context.cacheFolder = QString::fromStdString(cache);
        else
            torvo::TellLeftOut(torvo::LeftOut::Cache, cache,
                               "TorvoViewer: " + cache +
                                   " is not used and no instrument file is copied there: " + why);
    }
    context.startNewInstance = m_restart ? m_restart : [] {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    };
    int result = 0;
    {
        CVDesk7Dlg window(context);
        DeviceNotifier notifier;
        QObject::connect(&notifier, &DeviceNotifier::deviceChange, &window, &CVDesk7Dlg::OnDeviceChange);
        window.Initialise();
        notifier.Start(WatchEntryPoint());
        QObject::connect(&window, &QDialog::finished, &notifier, &DeviceNotifier::Stop);
        // The main window is not modal: review windows of the plug-in are windows of their own
        // beside it, and a modal main window would keep every input from them.
        QObject::connect(&window, &QDialog::finished, &running, [&result, &running](int r) {
            result = r;
            running.quit();
        });
        // What was left out for another account's folders is told on the screen too, once the
        // window is up: an operator who started the viewer from the desktop sees no standard error.
        QTimer::singleShot(0, &window, [&window, &language] {
            const QString text = torvo::TakeLeftOutNotice(
                [&language](int n, const QString& english) {
                    const QString own = QString::fromStdU16String(language.GetText(n));
                    return own.isEmpty() ? english : own;
                },
                kTextRootEnvironment);
            if (text.isEmpty())
                return;
            // Not modal, as the box about a missing plug-in: the viewer goes on meanwhile.
            auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(CVDesk7Dlg::kTitle),
                                        BreakLongWords(text), QMessageBox::Ok, &window);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        });
        if (!interrupted) {
            window.show();
            running.exec();
        }
        if (interrupted)
            window.done(1); // as File/Exit
        notifier.Stop();
    }

    // 13. Release in reverse.
    for (int slot = 0; slot < PlugInTable::kSlots; ++slot)
        plugIns.UnloadPlugIn(slot);
    UnloadUSBLibrary();
    return result == 1 ? 0 : 1;
}
