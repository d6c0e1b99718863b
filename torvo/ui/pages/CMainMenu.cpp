/*
 * Builds the start page: six large buttons leading to the program's areas. Most entries first run
 * CheckInstrument, which finds and opens the instrument, may end real-time logging, and closes it
 * again; then the page leaves by a PageExit. UpdateButtons disables buttons according to the
 * hardware variant, the lock state and register 85. The keypad is routed to the page while it is
 * shown. A five-key sequence from the settings opens the lock page when it begins within
 * kSequenceTimeoutMs.
 */
#include "torvo/ui/pages/CMainMenu.h"

#include "link/InstrumentFileService.h"
#include "link/RegisterWriter.h"
#include "shell/AppFunctions.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/ShowMessage.h"

namespace
{

// One button: its control id, its language text number, the fallback text and its rect.
struct ButtonRow {
    int id;
    int text;
    const char* fallback;
    QRect rect;
};

// In the order the focus visits them.
const ButtonRow kButtons[] = {
    {1006, 114, "Flaw", CMenuPage::Ltrb(50, 40, 295, 160)},
    {1007, 74, "Thickness", CMenuPage::Ltrb(345, 40, 590, 160)},
    {1004, 116, "Corrosion", CMenuPage::Ltrb(50, 180, 295, 300)},
    {1008, 117, "Data Logger", CMenuPage::Ltrb(345, 180, 590, 300)},
    {1002, 7, "Settings", CMenuPage::Ltrb(50, 320, 295, 440)},
    {1003, 179, "Close", CMenuPage::Ltrb(345, 320, 590, 440)},
};

// The instrument file whose first byte ReadLogFlag returns; 1 makes CheckInstrument ask whether to
// stop real-time logging.
const char* const kLogFile = "Log.ini";

} // namespace

CMainMenu::CMainMenu(const PageContext& context, QWidget* parent)
    : CMenuPage(context, parent), m_keys(torvo::LockPageKeySequence(context.program->settings))
{
    m_sequenceTimer.setSingleShot(true);
    m_sequenceTimer.setInterval(kSequenceTimeoutMs);
    connect(&m_sequenceTimer, &QTimer::timeout, this, &CMainMenu::OnSequenceTimeout);

    CLargeButton* buttons[6] = {};
    // The buttons are filled in kButtons order, so index 0 must stay Flaw and index 5 must stay
    // Close for the assignments below.
    for (size_t i = 0; i < 6; ++i) {
        const ButtonRow& row = kButtons[i];
        buttons[i] =
            AddButton(row.id, LanguageText(this, row.text, QString::fromUtf8(row.fallback)), row.rect);
    }
    m_flaw = buttons[0];
    m_thickness = buttons[1];
    m_corrosion = buttons[2];
    m_dataLogger = buttons[3];
    m_settings = buttons[4];
    m_close = buttons[5];
    connect(m_flaw, &CLargeButton::clicked, this, &CMainMenu::OnFlaw);
    connect(m_thickness, &CLargeButton::clicked, this, &CMainMenu::OnThickness);
    connect(m_corrosion, &CLargeButton::clicked, this, &CMainMenu::OnCorrosion);
    connect(m_dataLogger, &CLargeButton::clicked, this, &CMainMenu::OnDataLogger);
    connect(m_settings, &CLargeButton::clicked, this, &CMainMenu::OnSettings);
    connect(m_close, &CLargeButton::clicked, this, &CMainMenu::OnClose);

    // Keypad keys reach OnKeypadKey only while the target is this page; leaving to settings, to
    // the lock page or by Close clears it.
    Program().keypad.target = this;
    RefreshIdentity();
    LayoutPage();
}

void CMainMenu::showEvent(QShowEvent* e)
{
    CMenuPage::showEvent(e);
    // A page shown again takes the keypad back only when it is enabled.
    if (isEnabled())
        Program().keypad.target = this;
}

void CMainMenu::LayoutPage()
{
    // The main window sizes its client area to 640 x 480 around its centre and gives the page all of
    // it; the title is the program's caption.
    if (m_context.mainWindow)
        m_context.mainWindow->setWindowTitle(CaptionText());
    UpdateButtons();
}

bool CMainMenu::Variant2Or3()
{
    IInstrumentAccess* link = Link();
    // Without a link the instrument counts as neither variant, and nothing is limited.
    return link && (link->IsHardwareVariant2() || link->IsHardwareVariant3());
}

int CMainMenu::RefreshIdentity()
{
    IInstrumentAccess* link = Link();
    // The result is always 1, whether or not a device was found.
    if (!link)
        return 1;
    // Opening identifies the instrument; it is closed again whatever happened.
    if (link->EnumerateDevices() >= 1)
        link->OpenDevice(0);
    link->CloseDevice();
    return 1;
}

void CMainMenu::UpdateButtons()
{
    // Variants 2 and 3 lose Thickness, Corrosion and Data Logger; a lock state of 1 also disables
    // Data Logger and Settings.
    const bool limited = Variant2Or3();
    m_thickness->setEnabled(!limited);
    m_corrosion->setEnabled(!limited);
    m_dataLogger->setEnabled(!limited);
    if (torvo::ReadLockState(Program().lockSource, Program().instrumentLocked) == 1) {
        m_dataLogger->setEnabled(false);
        m_settings->setEnabled(false);
    }
    IInstrumentAccess* link = Link();
    if (link && link->EnumerateDevices() >= 1 && link->OpenDevice(0) == 1) {
        RegisterWriter* registers = Registers();
        // Register 85 is read while the device is open and the device is closed before deciding.
        // Without registers reg85 is 0, so Flaw stays enabled.
        const int reg85 = registers ? registers->CheckRegister85() : 0;
        link->CloseDevice();
        if (reg85 == 1)
            m_flaw->setEnabled(false);
    }
}

int CMainMenu::ReadLogFlag()
{
    std::vector<uint8_t> flag;
    InstrumentFileService* files = FileService();
    // A failed read counts as no log, as an absent file does.
    if (!files || files->ReadInstrumentFileStrict(kLogFile, flag) < 0 || flag.empty())
        return 0;
    // For example, a file starting {1, 0} gives 1, meaning logging is active.
    return flag[0];
}

void CMainMenu::ClearLogFlag()
{
    InstrumentFileService* files = FileService();
    if (!files)
        return;
    // Two zero bytes make the next ReadLogFlag return 0.
    const uint8_t cleared[] = {0, 0};
    files->ReplaceInstrumentFile(kLogFile, cleared, int32_t(sizeof cleared));
}

void CMainMenu::LookAgain()
{
    if (IInstrumentAccess* link = Link())
        link->LookAgain();
}

int CMainMenu::CheckInstrument()
{
    // The operator asked: an instrument lost a moment ago is looked for again now.
    LookAgain();
    IInstrumentAccess* link = Link();
    // Each failure shows its message, calls Restore and returns 0; success returns 1 with the
    // device closed.
    if (!link || link->EnumerateDevices() < 1) {
        Message(235, "There are no devices connected to your computer", MB_OK | MB_ICONERROR);
        Restore();
        return 0;
    }
    if (link->OpenDevice(0) != 1) {
        Message(234, "USB Connection Failed!", MB_OK | MB_ICONERROR);
        Restore();
        return 0;
    }
    // Only variant 1 checks the log flag. Yes clears the flag and lets the entry go on; No closes
    // the device and refuses.
    if (link->IsHardwareVariant1() && ReadLogFlag() == 1) {
        const int answer = Message(
            225, "Real-time logging is active. Do you wish to terminate real-time logging?", MB_YESNO);
        if (answer == IDYES) {
            ClearLogFlag();
            link->CloseDevice();
            return 1;
        }
        link->CloseDevice();
        return 0;
    }
    link->CloseDevice();
    return 1;
}

void CMainMenu::OnFlaw()
{
    if (!isEnabled() || !CheckInstrument())
        return;
    OpenAndLeave(PageExit::StartToFlaw);
}

void CMainMenu::OnThickness()
{
    if (!isEnabled() || !CheckInstrument())
        return;
    Leave(PageExit::StartToThicknessMenu);
}

void CMainMenu::OnCorrosion()
{
    if (!isEnabled())
        return;
    // Looking again and refreshing the identity before Variant2Or3 makes the variant test use an
    // instrument that may have only just been found.
    LookAgain();
    RefreshIdentity();
    if (Variant2Or3() || !CheckInstrument())
        return;
    Leave(PageExit::StartToCorrosionMenu);
}

void CMainMenu::OnDataLogger()
{
    if (!isEnabled())
        return;
    LookAgain();
    RefreshIdentity();
    // Data Logger goes on only when the lock state is exactly 0.
    if (Variant2Or3() || torvo::ReadLockState(Program().lockSource, Program().instrumentLocked) != 0 ||
        !CheckInstrument())
        return;
    OpenAndLeave(PageExit::StartToDataLogger);
}

void CMainMenu::OnSettings()
{
    if (!isEnabled() || !CheckInstrument())
        return;
    Program().keypad.target = nullptr;
    Leave(PageExit::StartToSettings);
}

void CMainMenu::OnClose()
{
    if (!isEnabled())
        return;
    Program().keypad.target = nullptr;
    Leave(PageExit::StartClose);
}

void CMainMenu::OnKeypadKey(int key)
{
    if (!isEnabled())
        return;
    RefreshIdentity();
    if (Variant2Or3())
        return;
    // m_sequenceStep is -1 when idle. Keys k0 to k4 step 1, 2, 3, 4, and k4 at step 4 leads to the
    // lock page. The first key starts the timer, and the timeout resets the step.
    if (m_sequenceStep < 0) {
        if (key == m_keys[0]) {
            m_sequenceTimer.start();
            m_sequenceStep = 1;
        }
        return;
    }
    if (m_sequenceStep < 4) {
        // A wrong key ends the attempt; the running timer is left to expire.
        m_sequenceStep = key == m_keys[size_t(m_sequenceStep)] ? m_sequenceStep + 1 : -1;
        return;
    }
    // The step is reset before the last test, so a wrong fifth key or a failed instrument check
    // means starting again from the first key.
    m_sequenceStep = -1;
    if (key == m_keys[4] && CheckInstrument() == 1) {
        Program().keypad.target = nullptr;
        Leave(PageExit::StartToLock);
    }
}

void CMainMenu::OnSequenceTimeout()
{
    // A sequence not finished within kSequenceTimeoutMs of its first key is dropped; a new first
    // key starts the timer again.
    m_sequenceStep = -1;
    m_sequenceTimer.stop();
}
