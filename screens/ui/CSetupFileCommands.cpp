/*
 * Saves a screen's set-up record to the instrument or to a PC file, and opens one again, following
 * the operator's choices. Save and Open each first close any comment notice. They then hold a
 * CTickPause for the whole operation, ask the chooser for a target, and then for a record name or
 * path. The record bytes move through the link's file service or the setupfiles functions. Open
 * passes the bytes it read to Apply, which changes the gates, shows the record's comment and sends
 * the settings summary to the remote side. The last PC folder is kept in the program context and
 * updated whenever a PC path is chosen.
 */
#include "screens/ui/CSetupFileCommands.h"

#include "link/InstrumentFileService.h"
#include "model/ModelGates.h"
#include "model/ModelRecord.h"
#include "platform/qt/UserFolders.h"
#include "screens/SetupFiles.h"
#include "shell/CLDBReader.h"
#include "shell/CLinkInstrumentAccess.h"
#include "shell/ProgramContext.h"
#include "shell/RemoteProtocol.h"
#include "shell/ui/CCommentDlg.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"

#include <QWidget>

namespace
{

QString Text(const torvo::CLDBReader& language, int n)
{
    return QString::fromStdU16String(language.GetText(n, true));
}

// Texts of the set-up files' own messages, with the English text when the language file lacks them.
QString NotASetupText(const QWidget* owner)
{
    return LanguageText(
        owner, 272, QStringLiteral("The file is not a set-up file of this program. Nothing was changed."));
}
QString ReadFailedText(const QWidget* owner)
{
    return LanguageText(owner, 273, QStringLiteral("The set-up could not be read. Nothing was changed."));
}

// An empty folder is replaced by the Documents folder and stored back, so later calls start from
// there too.
std::string PcFolder(std::string& folder)
{
    if (folder.empty())
        folder = torvo::DocumentsFolder();
    return folder;
}

// The window caption, a space, then language text 81.
QString DialogTitle(const torvo::CLDBReader& language)
{
    return CaptionText() + QStringLiteral(" ") + Text(language, 81);
}

} // namespace

// Records whether the timer was running before stopping it. The destructor restarts it at kTickMs
// only in that case. The remote command hold lasts exactly as long as the pause.
CTickPause::CTickPause(QTimer& timer, remote::RemoteState& remote)
    : m_timer(timer), m_wasRunning(timer.isActive()), m_hold(remote)
{
    m_timer.stop();
}

CTickPause::~CTickPause()
{
    if (m_wasRunning)
        m_timer.start(kTickMs);
}

CSetupFileCommands::CSetupFileCommands(torvo::ProgramContext& program, QWidget& owner, QTimer& tick,
                                       ISetupFileScreen& screen)
    : m_program(program), m_linkAccess(program), m_owner(owner), m_tick(tick), m_screen(screen)
{
}

CSetupFileCommands::~CSetupFileCommands() = default;

QString CSetupFileCommands::SaveFailedText(const QWidget* owner)
{
    return LanguageText(owner, 271, QStringLiteral("The set-up could not be saved."));
}

// Uses the chooser set by SetChooser if there is one; otherwise a default chooser is made on first
// use and kept.
CSetupChooser& CSetupFileCommands::Chooser()
{
    if (!m_chooser)
        m_chooser = std::make_unique<CSetupChooser>();
    return *m_chooser;
}

// The notice is only destroyed, not released, so Apply later reuses the same object.
void CSetupFileCommands::CloseCommentNotice()
{
    if (m_commentNotice)
        m_commentNotice->Destroy();
}

void CSetupFileCommands::Save(const SetupFileModel& model, MeasuringFamily family,
                              IInstrumentAccess* instrument)
{
    CloseCommentNotice();
    // The file kind depends on both the measuring family and the R family flag, and gives the
    // prefix, extension and filter text.
    const setupfiles::FileKind& kind = setupfiles::KindFor(family, model.rFamily);
    const QString prefix = QString::fromLatin1(kind.prefix);
    const QString extension = QString::fromLatin1(kind.extension);
    const std::string folder = PcFolder(m_program.lastSetupFolder);
    // The proposed PC name is the next free numbered name in the folder, for the prefix and
    // extension of this kind.
    const std::string proposed = setupfiles::MakeNextFileName(folder, kind.prefix, kind.extension);

    // Stays in force until Save returns, so it covers the dialogs, the transfer and the gate push.
    CTickPause pause(m_tick, m_program.remote);
    IInstrumentAccess* access = instrument ? instrument : &m_linkAccess;
    QString comment = QString::fromStdU16String(model.record.GetComment());
    // Afterwards `comment` holds the text the operator edited.
    const int target = Chooser().ChooseTarget(&m_owner, access, true, comment);

    std::vector<uint8_t> record;
    int32_t size = 0;
    bool written = false;
    WriteFailure why = WriteFailure::None;
    if (target == CSetupChooser::kInstrument) {
        // Without a link there is no record to choose.
        InstrumentFileService* files = m_program.link.files;
        // With no file service the name stays empty and Save returns before `files` is used.
        const QString name =
            files ? Chooser().ChooseInstrumentFile(&m_owner, *files, true, prefix, extension) : QString();
        if (name.isEmpty())
            return;
        // The comment goes into the record only after a destination was chosen, so cancelling
        // leaves the model's comment as it was.
        model.record.SetComment(comment.toStdU16String());
        // The instrument branch passes 0 as the second argument and the PC branch passes 1; the
        // other arguments are the same.
        model.record.BuildSetupRecord({}, 0, 1, &record, &size, 1);
        // Only a return of exactly 1 counts as written; otherwise the service is asked why.
        written = files->ReplaceInstrumentFile(name.toStdString(), record.data(), size) == 1;
        if (!written)
            why = files->LastWriteFailure();
    } else if (target == CSetupChooser::kPc) {
        const QString path = Chooser().ChoosePcFile(
            &m_owner, true, QString::fromStdString(folder), QString::fromStdString(proposed),
            Text(m_program.language, kind.filterText), extension, DialogTitle(m_program.language));
        if (path.isEmpty())
            return;
        model.record.SetComment(comment.toStdU16String());
        // The folder is remembered before writing, so it is kept even when the write then fails.
        setupfiles::RememberFolder(m_program.lastSetupFolder, path.toStdString());
        model.record.BuildSetupRecord({}, 1, 1, &record, &size, 1);
        // Written beside the old file and renamed over it: a failed save keeps the old one whole.
        written = setupfiles::WriteSetupFile(path.toStdString(), record) == 1;
    } else {
        // Cancelling the target ends Save without pushing the gates.
        return;
    }
    // The file transfer quietened the pulser.
    model.gates.PushAllToDevice();
    // A successful save ends silently.
    if (written)
        return;
    // The screen keeps its set-up for another try.
    if (target == CSetupChooser::kInstrument)
        TellUnstored(&m_owner, Unstored::SetupFile, why);
    else
        ShowMessage(&m_owner, SaveFailedText(&m_owner), CaptionText(), MB_OK | MB_ICONERROR);
}

// Cancelling at the target dialog is the only path that returns false.
bool CSetupFileCommands::Open(const SetupFileModel& model, MeasuringFamily family,
                              IInstrumentAccess* instrument)
{
    CloseCommentNotice();
    CTickPause pause(m_tick, m_program.remote);
    IInstrumentAccess* access = instrument ? instrument : &m_linkAccess;
    QString noComment;
    // The comment is not offered when opening, so it is discarded.
    const int target = Chooser().ChooseTarget(&m_owner, access, false, noComment);
    if (target != CSetupChooser::kInstrument && target != CSetupChooser::kPc)
        return false;

    const setupfiles::FileKind& kind = setupfiles::KindFor(family, model.rFamily);
    const QString extension = QString::fromLatin1(kind.extension);
    std::vector<uint8_t> bytes;
    QString refusal;
    if (target == CSetupChooser::kInstrument) {
        InstrumentFileService* files = m_program.link.files;
        const QString name = files ? Chooser().ChooseInstrumentFile(
                                         &m_owner, *files, false, QString::fromLatin1(kind.prefix), extension)
                                   : QString();
        if (!name.isEmpty()) {
            // A negative count means the read failed, and 0 means an empty record. A size outside
            // kMinRecordBytes..kRecordBytes is refused; for example, kRecordBytes + 1 bytes gives
            // the not-a-set-up message.
            const int32_t n = files->ReadInstrumentFileStrict(name.toStdString(), bytes);
            if (n < 0)
                refusal = ReadFailedText(&m_owner);
            else if (n > 0 &&
                     (size_t(n) > setupfiles::kRecordBytes || size_t(n) < setupfiles::kMinRecordBytes))
                refusal = NotASetupText(&m_owner);
            if (n <= 0 || !refusal.isEmpty())
                bytes.clear(); // an absent or empty record ends the attempt quietly
        }
    } else {
        const std::string folder = PcFolder(m_program.lastSetupFolder);
        const QString path = Chooser().ChoosePcFile(&m_owner, false, QString::fromStdString(folder),
                                                    QString(), Text(m_program.language, kind.filterText),
                                                    extension, DialogTitle(m_program.language));
        if (!path.isEmpty()) {
            setupfiles::RememberFolder(m_program.lastSetupFolder, path.toStdString());
            // kRead goes on, kCannotOpen reports a read failure, and any other result reports that
            // the file is not a set-up.
            switch (setupfiles::ReadSetupFile(path.toStdString(), bytes)) {
            case setupfiles::kRead:
                break;
            case setupfiles::kCannotOpen:
                refusal = ReadFailedText(&m_owner);
                break;
            default:
                refusal = NotASetupText(&m_owner);
                break;
            }
        }
    }
    // A refusal is shown instead of applying. When nothing was read, for example the file dialog
    // was cancelled, Open still returns true with nothing applied.
    if (!refusal.isEmpty())
        ShowMessage(&m_owner, refusal, CaptionText(), MB_OK | MB_ICONERROR);
    else if (!bytes.empty())
        Apply(model, bytes);
    return true;
}

void CSetupFileCommands::Apply(const SetupFileModel& model, const std::vector<uint8_t>& bytes)
{
    // The alarms are switched off before the record changes the gates, and always restored from
    // the gates afterwards, whatever the result.
    m_screen.AlarmsOff();
    const int result = model.record.ApplySetupRecord(bytes.data(), bytes.size(), 1);
    m_screen.AlarmsFromGates();
    // A result of 1 is the unit-system refusal: text 82 is shown for an imperial model and text 84
    // otherwise.
    if (result == 1) {
        // Stored in the other unit system: the record tells which one the instrument must use.
        ShowMessage(&m_owner, Text(m_program.language, model.imperial ? 82 : 84), CaptionText(),
                    MB_OK | MB_ICONERROR);
        return;
    }
    // Any other non-zero result is refused as not a set-up.
    if (result != 0) {
        ShowMessage(&m_owner, NotASetupText(&m_owner), CaptionText(), MB_OK | MB_ICONERROR);
        return;
    }
    const std::u16string& comment = model.record.GetComment();
    if (!comment.empty()) {
        // The notice is created once, with the owner as its parent; later loads give it a new
        // anchor and text and create it again.
        if (!m_commentNotice)
            m_commentNotice = new CCommentDlg(&m_owner);
        m_commentNotice->owner = m_screen.CommentAnchor();
        m_commentNotice->text = QString::fromStdU16String(comment);
        m_commentNotice->Create();
        // The owner window is made the active window again after the notice appears.
        m_owner.activateWindow();
    }
    // The settings summary is sent only after a record was applied without refusal.
    uint8_t summary[remote::kSummarySize];
    model.record.GetSettingsSummary(summary);
    m_program.remote.SendSettingsSummary(summary, sizeof summary);
}
