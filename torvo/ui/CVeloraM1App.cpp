#include "torvo/ui/CVeloraM1App.h"

#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#include "model/CKamselModelStore.h"
#include "model/LanguageTexts.h"
#include "model/ModelServices.h"
#include "model/USBInstrumentPort.h"
#include "platform/FolderTrust.h"
#include "platform/qt/FrontRequest.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/QtTranslations.h"
#include "platform/qt/ShutdownSignals.h"
#include "platform/qt/SingleInstanceLock.h"
#include "platform/qt/UserFolders.h"
#include "screens/CDGSData.h"
#include "shell/CLDBReader.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/AppSettings.h"
#include "torvo/AppShutdown.h"
#include "torvo/ui/AppContext.h"
#include "torvo/ui/CKeyScript.h"
#include "torvo/ui/CPageFactory.h"
#include "torvo/ui/CRemoteServer.h"
#include "torvo/ui/CVeloraM1Dlg.h"
#include "torvo/ui/pages/CRTLoggerDlg.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace
{

// The socket through which a second copy brings the running one to the front.
const QString kFrontRequestName = QStringLiteral("TorvoFront");

// A start-up failure: said on standard error, and in a box where someone can see one.
void StartupError(const QString& text)
{
    std::fprintf(stderr, "Torvo: %s\n", text.toLocal8Bit().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, CaptionText(), text, QMessageBox::Ok);
    box.exec();
}

QString LanguageFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Torvo.vlg");
}

// What a second copy says on its terminal, in the language the operator chose: the copy that runs
// loads its language only after it took the lock. English when the language file cannot be read.
QString SecondCopyText(torvo::ProgramContext& program, int number, const char* english)
{
    if (program.language.Load(LanguageFile().toStdString())) {
        program.language.SelectSavedLanguage(program.settings);
        if (const std::u16string& text = program.language.GetText(number); !text.empty())
            return QString::fromStdU16String(text);
    }
    return QString::fromLatin1(english);
}

// Texts of the language database.
constexpr int kTextBroughtToFront = 300, kTextRunsButDoesNotAnswer = 301;
// Root run with another account's environment: 480 to 482, one for each home root took.
constexpr int kTextRootEnvironment = 480;

struct Options {
    QString keys;
    int keyGapMs = 300;
};

bool ParseOptions(const QStringList& arguments, Options& options)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--keys") && i + 1 < arguments.size()) {
            options.keys = arguments[++i];
        } else if (a == QLatin1String("--key-gap") && i + 1 < arguments.size()) {
            bool ok = false;
            options.keyGapMs = arguments[++i].toInt(&ok);
            if (!ok || options.keyGapMs < 10 || options.keyGapMs > 10000) {
                std::fprintf(stderr, "Torvo: --key-gap takes 10 to 10000 ms\n");
                return false;
            }
        } else {
            std::fprintf(stderr,
                         "Torvo: unknown argument \"%s\"\n"
                         "usage: Torvo [--keys F1,+500,Esc,...] [--key-gap MS]\n",
                         a.toLocal8Bit().constData());
            return false;
        }
    }
    return true;
}

// The notice of what this run leaves out in folders another account may change, as a box that
// holds nothing up (a remote peer is served meanwhile) but takes the keys and clicks meant for the
// window under it, as the lost instrument's does.
void ShowLeftOut(QWidget& window)
{
    const QString text = torvo::TakeLeftOutNotice(
        [&window](int n, const QString& english) { return LanguageText(&window, n, english); },
        kTextRootEnvironment);
    if (text.isEmpty())
        return;
    auto* box =
        new QMessageBox(QMessageBox::Warning, CaptionText(), BreakLongWords(text), QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    CRemoteServer::LetCommandsPass(box);
    // The keys that answer a box go to it, not to the page, while it is up.
    auto* keys = new CDialogKeys(&window);
    QObject::connect(box, &QObject::destroyed, [keys] { delete keys; });
    if (const QString ok = LanguageText(&window, 5); !ok.isEmpty())
        box->button(QMessageBox::Ok)->setText(ok);
    box->show();
}

} // namespace

int CVeloraM1App::InitInstance(const QStringList& arguments)
{
    Options options;
    if (!ParseOptions(arguments, options))
        return 2;
    std::vector<CKeyScript::Step> keySteps;
    if (!options.keys.isEmpty()) {
        QString error;
        auto steps = CKeyScript::Parse(options.keys, error);
        if (!steps) {
            std::fprintf(stderr, "Torvo: --keys: %s\n", error.toLocal8Bit().constData());
            return 2;
        }
        keySteps = std::move(*steps);
    }

    // 1. The program's settings, in the context that the program's parts are built with.
    AppContext app(torvo::QtSettingsStore::OpenVelora());
    torvo::ProgramContext& program = app.Program();
    AppSettings& flags = app.Flags();
    ReadAppSettings(program.settings, flags);

    // 2. Shared state to its initial values.
    flags.remotePowerOffRequest = false;

    // 3. One copy at a time; a second one ends at once, leaving the first alone but bringing its
    // window to the front, so that the operator sees which one runs.
    torvo::SingleInstanceLock lock("TORVOISONLYONE");
    if (lock.FilePath().isEmpty()) {
        // Nowhere that only this user may write: a lock in a shared folder is one that another
        // account could hold in our place.
        std::fprintf(stderr,
                     "Torvo: no folder of this user's alone for the lock that keeps a second copy "
                     "from running (%s); ending\n",
                     lock.NoFolderReason().c_str());
        return 1;
    }
    if (!lock.TryLock()) {
        if (torvo::AskToComeForward(kFrontRequestName, 5000)) {
            const QString text = SecondCopyText(program, kTextBroughtToFront,
                                                "Torvo runs already; its window was brought to the front");
            std::fprintf(stderr, "Torvo: %s\n", text.toLocal8Bit().constData());
            return 0;
        }
        const QString text =
            SecondCopyText(program, kTextRunsButDoesNotAnswer,
                           "Torvo runs already (it holds %1) but does not answer; this one ends");
        std::fprintf(stderr, "Torvo: %s\n", text.arg(lock.FilePath()).toLocal8Bit().constData());
        return 1;
    }
    torvo::FrontRequestServer frontRequests(kFrontRequestName);
    frontRequests.Listen();

    // 4-5: no socket library start-up and no firewall here.

    // 6. Printers: looked up when first wanted (AppContext::DefaultPrinterName).

    // 7. The USB library and the one instrument link.
    if (!LoadUsbLibrary()) {
        std::fprintf(stderr, "Torvo: no instrument link: the USB library libmpusbapi.so could not be "
                             "loaded; ending\n");
        FreeUsbLibrary();
        return 1;
    }
    program.linkOwner = Instrument();
    program.link = torvo::RolesOf(program.linkOwner);
    // A store left to what the instrument wrote since, and a change of several files an earlier
    // run left half done, made or not, are told over the window the operator is at.
    if (program.linkOwner) {
        program.linkOwner->Files().OnLoggerSettled([](const LoggerFileEditor::Settlement& s) {
            if (s.kind == LoggerFileEditor::Settlement::Kind::Kept)
                TellKeptOnInstrument(QApplication::activeWindow(), Unstored::LoggerReading);
        });
        program.linkOwner->Changes().OnSettled([](const MultiFileChange::Settlement& s) {
            TellChangeSettled(
                QApplication::activeWindow(),
                {s.kind == MultiFileChange::Plan::Kind::Unit ? Unstored::Unit : Unstored::LoggerLayouts,
                 s.changed, s.emptied, s.decided, s.kindKnown});
        });
    }
    program.lockSource = LockStateSource();
    // The link blanks the instrument's screen at every opening when the saved option says so.
    CLinkInstrumentAccess instrument(program);
    instrument.SetBlankScreenOnConnect(flags.blankScreen);

    // 8. The data folder under the user's documents.
    // Empty when there is none of the user's own: nothing is saved there then.
    app.SetDataFolder(QString::fromStdString(torvo::TorvoFilesFolder()));

    // 9: no GDI+ start-up here.

    // 10-11. The language database beside the program.
    // Qt's own dialogs and key names follow the current language, including the language page's
    // preview of a choice not saved yet.
    torvo::QtTranslations qtTexts;
    program.language.SetFontRebuildHook([&qtTexts](const torvo::CLDBReader& db) {
        qtTexts.Apply(QString::fromStdU16String(db.CurrentLanguageName()));
    });
    if (!program.language.Load(LanguageFile().toStdString())) {
        StartupError(QStringLiteral("Language support file is missing or corrupted"));
        FreeUsbLibrary();
        return 1;
    }
    program.language.SelectSavedLanguage(program.settings);

    // 13. Keypad emulation (message boxes take their button texts in ShowMessage).
    app.InstallKeypad();

    // 15. The main window; the whole run happens inside it.
    std::unique_ptr<USBInstrumentPort> port;
    if (program.linkOwner)
        port = std::make_unique<USBInstrumentPort>(*program.linkOwner);
    // What every model takes from the program: the link's register and file ports, the language
    // database's texts, the remote peer, the DGS catalogue beside the program, the loading and
    // classic states.
    const LanguageTexts texts(program.language);
    ModelServices modelServices;
    modelServices.SetPort(port.get());
    modelServices.SetFiles(port.get());
    modelServices.SetTexts(&texts);
    modelServices.SetRemoteSink(&program.remoteParameters);
    modelServices.SetDgsDataFactory(
        [&settings = program.settings](ModelParams& params, const ITextSource& modelTexts) {
            return CDGSData::CreateForModel(params, modelTexts, settings);
        });
    program.controls.classicLayout = [&modelServices] { return modelServices.ClassicLayout(); };
    CKamselModelStore model(modelServices);
    // The miscellaneous page's Real-Time Logger button runs the logger page over the one link, with
    // its downloads kept in the user's data folder.
    CPageFactory pages(flags, model, [&program, &instrument](QWidget* parent) {
        if (!program.link.files || !program.link.loggers)
            return 0;
        const std::string data = torvo::UserDataFolder();
        // On the heap: ending the program while the page is up destroys it with its parent.
        QPointer<CRTLoggerDlg> page =
            new CRTLoggerDlg(instrument, *program.link.files, *program.link.loggers,
                             data.empty() ? std::string() : data + "/RTL", program.lastSetupFolder, parent);
        const int result = page->Run();
        delete page.data();
        return result == QDialog::Accepted ? 1 : 0;
    });
    int result = 0;
    {
        CVeloraM1Dlg dialog(program, {instrument, program.link.files, program.link.registers}, model, model,
                            flags, pages);
        // A set-up that waits for a lost instrument outlives the run in the user's data folder.
        const std::string data = torvo::UserDataFolder();
        if (!data.empty()) {
            // The folder may be a link of the user's: followed only to where no other account may
            // change what is kept (nor lead root's writes elsewhere).
            const std::string kept = data + "/kept-setups";
            if (const std::string why = torvo::CheckTrustedPath(kept); why.empty())
                dialog.SetKeptSetupFolder(kept);
            else
                torvo::TellLeftOut(torvo::LeftOut::KeptSetups, kept,
                                   "Torvo: " + kept +
                                       " is not used and no set-up is kept on this PC: " + why);
        }
        // What was left out for another account's folders is told on the screen too, once the
        // window is up: an operator who started Torvo from the desktop sees no standard error.
        QTimer::singleShot(0, &dialog, [&dialog] { ShowLeftOut(dialog); });
        CKeyScript script(keySteps, options.keyGapMs);
        // An interrupt (Ctrl+C, the terminal closing, the session ending) leaves the page as the
        // close box does, from whatever message box or dialog is open, and the settings are written.
        QObject::connect(&frontRequests, &torvo::FrontRequestServer::bringForward, &dialog, [&dialog] {
            if (dialog.isMinimized())
                dialog.showNormal();
            dialog.raise();
            dialog.activateWindow();
        });
        torvo::ShutdownSignals interrupts;
        QObject::connect(&interrupts, &torvo::ShutdownSignals::received, &dialog,
                         [&dialog] { dialog.EndOnSignal(); });
        if (!keySteps.empty())
            script.Start();
        result = dialog.Run();
    }
    (void)result;
    program.controls.classicLayout = {};
    program.language.SetFontRebuildHook({});

    // Shut-down.
    WriteAppSettings(program.settings, flags);
    PowerOffAtExit(instrument, program.link.files, flags);
    app.RemoveKeypad();
    lock.Unlock();
    program.linkOwner = nullptr;
    program.link = {};
    program.lockSource = nullptr;
    FreeUsbLibrary();
    return 0;
}
