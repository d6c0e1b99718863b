// The measurement screen's set-up files and data-logger cells: saving the set-up to the instrument
// or to a file on the PC, opening one again, and storing or loading the record of the current
// logger cell; then the screen is brought in line with the set-up it now shows.
#include "link/CDLCellAccess.h"
#include "link/CUSBInstrument.h"
#include "link/UsbLibrary.h"
#include "model/CKamsel.h"
#include "platform/qt/UserFolders.h"
#include "screens/SetupFiles.h"
#include "screens/ui/AScanPainterWidget.h"
#include "screens/ui/CMeasGrid.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/CLDBReader.h"
#include "shell/ProgramFlags.h"
#include "shell/RemoteState.h"
#include "shell/controls/CCommentDlg.h"
#include "shell/controls/CSmallButton.h"
#include "shell/ui/CLinkInstrumentAccess.h"
#include "shell/ui/ShowMessage.h"

#include <QLabel>

#include <cmath>

namespace
{

QString Text(int n)
{
    return QString::fromStdU16String(torvo::LanguageDb().GetText(n, true));
}

// Texts of this file's own messages, with the English text when the language file lacks them.
QString SaveFailedText()
{
    return LanguageText(271, QStringLiteral("The set-up could not be saved."));
}
QString NotASetupText()
{
    return LanguageText(
        272, QStringLiteral("The file is not a set-up file of this program. Nothing was changed."));
}
QString ReadFailedText()
{
    return LanguageText(273, QStringLiteral("The set-up could not be read. Nothing was changed."));
}

// No acquisition tick runs while a file or cell operation pumps events (dialogs, transfers), and
// no remote command may re-enter the link meanwhile. A timer that was running runs again after.
class TickPause
{
  public:
    explicit TickPause(QTimer& timer) : m_timer(timer), m_wasRunning(timer.isActive()) { m_timer.stop(); }
    ~TickPause()
    {
        if (m_wasRunning)
            m_timer.start(CTorvoDlg::kTickMs);
    }
    TickPause(const TickPause&) = delete;
    TickPause& operator=(const TickPause&) = delete;

  private:
    QTimer& m_timer;
    bool m_wasRunning;
    remote::CommandHold m_hold;
};

std::string PcFolder()
{
    std::string& folder = setupfiles::LastFolder();
    if (folder.empty())
        folder = torvo::DocumentsFolder();
    return folder;
}

int Rounded(CKamsel& model, int n)
{
    return static_cast<int>(std::lround(model.Param(n)->GetValue()));
}

constexpr int kAutoDelay = 35;
constexpr int kMultiEcho = 37;
constexpr int kLoggerPage = 5;

} // namespace

CSetupChooser& CTorvoDlg::Chooser()
{
    if (!m_chooser)
        m_chooser = std::make_unique<CSetupChooser>();
    return *m_chooser;
}

void CTorvoDlg::CloseCommentNotice()
{
    if (m_commentNotice)
        m_commentNotice->Destroy();
}

void CTorvoDlg::SaveSetup()
{
    if (m_mode != 0 && m_page == kLoggerPage) {
        StoreLoggerCell();
        return;
    }
    if (!m_model)
        return;
    CloseCommentNotice();
    const setupfiles::FileKind& kind = setupfiles::KindFor(m_mode, m_model->IsRFamily() != 0);
    const QString prefix = QString::fromLatin1(kind.prefix);
    const QString extension = QString::fromLatin1(kind.extension);
    const std::string folder = PcFolder();
    const std::string proposed = setupfiles::MakeNextFileName(folder, kind.prefix, kind.extension);

    TickPause pause(m_timer);
    static CLinkInstrumentAccess linkAccess;
    IInstrumentAccess* access = m_context.instrument ? m_context.instrument : &linkAccess;
    QString comment = QString::fromStdU16String(m_model->GetComment());
    const int target = Chooser().ChooseTarget(this, access, true, comment);

    std::vector<uint8_t> record;
    int32_t size = 0;
    bool written = false;
    if (target == CSetupChooser::kInstrument) {
        const QString name = Chooser().ChooseInstrumentFile(this, *access, true, prefix, extension);
        if (name.isEmpty())
            return;
        m_model->SetComment(comment.toStdU16String());
        m_model->BuildSetupRecord({}, 0, 1, &record, &size, 1);
        CUSBInstrument* link = Instrument();
        written = link && link->WriteInstrumentFile(name.toStdString(), record.data(), size) == 1;
    } else if (target == CSetupChooser::kPc) {
        const QString path = Chooser().ChoosePcFile(
            this, true, QString::fromStdString(folder), QString::fromStdString(proposed),
            Text(kind.filterText), extension, CaptionText() + QStringLiteral(" ") + Text(81));
        if (path.isEmpty())
            return;
        m_model->SetComment(comment.toStdU16String());
        setupfiles::RememberFolder(setupfiles::LastFolder(), path.toStdString());
        m_model->BuildSetupRecord({}, 1, 1, &record, &size, 1);
        // Written beside the old file and renamed over it: a failed save keeps the old one whole.
        written = setupfiles::WriteSetupFile(path.toStdString(), record) == 1;
    } else {
        return;
    }
    // The file transfer quietened the pulser.
    m_model->PushAllToDevice();
    if (!written)
        ShowMessage(this, SaveFailedText(), CaptionText(), MB_OK | MB_ICONERROR);
}

void CTorvoDlg::LoadSetup()
{
    if (m_mode != 0 && m_page == kLoggerPage) {
        LoadLoggerCell();
        return;
    }
    if (!m_model)
        return;
    CloseCommentNotice();
    TickPause pause(m_timer);
    static CLinkInstrumentAccess linkAccess;
    IInstrumentAccess* access = m_context.instrument ? m_context.instrument : &linkAccess;
    QString noComment;
    const int target = Chooser().ChooseTarget(this, access, false, noComment);
    if (target != CSetupChooser::kInstrument && target != CSetupChooser::kPc)
        return;

    const setupfiles::FileKind& kind = setupfiles::KindFor(m_mode, m_model->IsRFamily() != 0);
    const QString extension = QString::fromLatin1(kind.extension);
    std::vector<uint8_t> bytes;
    QString refusal;
    if (target == CSetupChooser::kInstrument) {
        const QString name =
            Chooser().ChooseInstrumentFile(this, *access, false, QString::fromLatin1(kind.prefix), extension);
        CUSBInstrument* link = Instrument();
        if (!name.isEmpty() && link) {
            const int32_t n = link->ReadInstrumentFileStrict(name.toStdString(), bytes);
            if (n < 0)
                refusal = ReadFailedText();
            else if (n > 0 &&
                     (size_t(n) > setupfiles::kRecordBytes || size_t(n) < setupfiles::kMinRecordBytes))
                refusal = NotASetupText();
            if (n <= 0 || !refusal.isEmpty())
                bytes.clear(); // an absent or empty record ends the attempt quietly
        }
    } else {
        const std::string folder = PcFolder();
        const QString path = Chooser().ChoosePcFile(this, false, QString::fromStdString(folder), QString(),
                                                    Text(kind.filterText), extension,
                                                    CaptionText() + QStringLiteral(" ") + Text(81));
        if (!path.isEmpty()) {
            setupfiles::RememberFolder(setupfiles::LastFolder(), path.toStdString());
            switch (setupfiles::ReadSetupFile(path.toStdString(), bytes)) {
            case setupfiles::kRead:
                break;
            case setupfiles::kCannotOpen:
                refusal = ReadFailedText();
                break;
            default:
                refusal = NotASetupText();
                break;
            }
        }
    }
    if (!refusal.isEmpty())
        ShowMessage(this, refusal, CaptionText(), MB_OK | MB_ICONERROR);
    else if (!bytes.empty())
        ApplyLoadedRecord(bytes);
    RefreshAfterLoad();
}

void CTorvoDlg::AlarmLedsOff()
{
    SetLed(0, false);
    SetLed(1, false);
    m_link->SetAlarmOutputs(false, false);
}

void CTorvoDlg::AlarmLedsFromGates()
{
    if (!m_tick)
        return;
    // The outputs were written as 0: whatever alarm is on now is written again, and both statics
    // show the state the tick keeps.
    m_tick->UpdateAlarms(true);
    SetLed(0, m_tick->Led(0));
    SetLed(1, m_tick->Led(1));
}

void CTorvoDlg::ApplyLoadedRecord(const std::vector<uint8_t>& bytes)
{
    AlarmLedsOff();
    const int result = m_model->ApplySetupRecord(bytes.data(), bytes.size(), 1);
    AlarmLedsFromGates();
    if (result == 1) {
        // Stored in the other unit system: the record tells which one the instrument must use.
        ShowMessage(this, Text(m_model->GetUnits() != 0 ? 82 : 84), CaptionText(), MB_OK | MB_ICONERROR);
        return;
    }
    if (result != 0) {
        ShowMessage(this, NotASetupText(), CaptionText(), MB_OK | MB_ICONERROR);
        return;
    }
    const std::u16string& comment = m_model->GetComment();
    if (!comment.empty()) {
        if (!m_commentNotice)
            m_commentNotice = new CCommentDlg(this);
        m_commentNotice->owner = m_painter;
        m_commentNotice->text = QString::fromStdU16String(comment);
        m_commentNotice->Create();
        activateWindow();
    }
    uint8_t summary[104];
    m_model->GetSettingsSummary(summary);
    remote::SendSettingsSummary(summary, sizeof summary);
}

// The readout line and the big text of the set-up now shown. A loaded trace is held, so no
// acquisition will refresh them: the tick forms them once from the held frame.
void CTorvoDlg::RefreshFamilyReadouts()
{
    if (!m_tick || m_model->GetAScanMode() != 1)
        return;
    m_tick->Tick();
    if (m_mode != 0)
        SetBigTextHighlight(1);
    ColourReadoutLine();
}

void CTorvoDlg::RefreshAfterLoad()
{
    if (!m_model)
        return;
    if (m_editedParam < 0 && !m_grid->isVisible())
        ShowSoftKeyPage(m_page);

    if (m_mode == 0) {
        RefreshFamilyReadouts();
        m_grid->Redraw();
        if (m_grid->isVisible() && !m_grid->IsShowingValues())
            OnReadoutPanelSwitch();
        ApplyOperatorLock();
        return;
    }

    if (m_mode == 2) {
        const bool multi = Rounded(*m_model, kMultiEcho) != 0;
        m_pages[1].keys[5].target = torvo::CorrosionAutoCalPage(multi);
        if (m_page == 6)
            m_softKeys[1]->setEnabled(multi);
        // The calibration page of the other echo mode no longer applies.
        const bool wrongPage = multi ? m_page == 9 : (m_page == 7 || m_page == 8);
        if (wrongPage && m_editedParam < 0)
            OnBack();
    }

    RefreshFamilyReadouts();
    m_dmin->setText(Text(153) + QStringLiteral(":"));
    m_dmax->setText(Text(154) + QStringLiteral(": "));
    if (m_tick)
        m_tick->SetMinMax(false);
    const auto& keys = m_pages[static_cast<size_t>(m_page)].keys;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k].enabled && keys[k].kind == torvo::kKeyMinMaxStart)
            m_softKeys[k]->SetLatched(false);
    SetCalibrationResults(-1, -1);

    if (m_mode == 1) {
        const bool autoDelay = Rounded(*m_model, kAutoDelay) != 0;
        m_delayLabel->setText(Text(autoDelay ? 155 : 55));
        if (!autoDelay)
            m_delayValue->clear();
        if (m_page == 7) {
            m_calResult->clear();
            m_softKeys[0]->setEnabled(false);
        }
        if (m_page == 6)
            RelatchSetKeys(kAutoDelay);
    } else {
        if (m_page == 8) {
            m_calResult->clear();
            m_delayValue->clear();
            m_softKeys[0]->setEnabled(false);
        }
        if (m_page == 9) {
            m_delayValue->clear();
            m_softKeys[0]->setEnabled(false);
        }
        if (m_page == 6)
            RelatchSetKeys(kMultiEcho);
    }
    ApplyOperatorLock();
}

// An instrument locked by the operator takes no soft keys, except the DD key of the measurement
// pages of thickness and corrosion.
void CTorvoDlg::ApplyOperatorLock()
{
    if (!torvo::InstrumentLocked)
        return;
    for (CSmallButton* key : m_softKeys)
        key->setEnabled(false);
    if (m_mode != 0 && m_stage == 1)
        m_softKeys[2]->setEnabled(true);
}

void CTorvoDlg::StoreLoggerCell()
{
    if (!m_model)
        return;
    TickPause pause(m_timer);
    std::vector<uint8_t> record;
    int32_t size = 0;
    m_model->BuildSetupRecord({}, 0, 1, &record, &size, 0);
    const bool holds = m_cells && m_cells->WriteRecord(record.data(), size) == 1;
    m_model->PushAllToDevice();
    m_cellHoldsRecord = holds;
    m_save->SetLatched(holds);
    m_open->SetLatched(holds);
    if (!holds)
        ShowMessage(this, SaveFailedText(), CaptionText(), MB_OK | MB_ICONERROR);
}

void CTorvoDlg::LoadLoggerCell()
{
    if (!m_model || !m_cells || !m_cells->IsOpen())
        return;
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (!m_cells->GetCursor(a, b, c, d))
        return; // an empty cell: nothing to load
    TickPause pause(m_timer);
    std::vector<uint8_t> record;
    if (m_cells->ReadRecord(record) != 1 || record.empty())
        return;
    AlarmLedsOff();
    // A cell written in the other unit system is refused by the model and changes nothing.
    m_model->ApplySetupRecord(record.data(), record.size(), 1);
    AlarmLedsFromGates();
    RefreshFamilyReadouts();
    m_dmin->setText(Text(153) + QStringLiteral(":"));
    m_dmax->setText(Text(154) + QStringLiteral(": "));
    if (m_mode == 1) {
        SetCalibrationResults(-1, -1);
        const bool autoDelay = Rounded(*m_model, kAutoDelay) != 0;
        m_delayLabel->setText(Text(autoDelay ? 155 : 55));
        if (!autoDelay)
            m_delayValue->clear();
    }
}
