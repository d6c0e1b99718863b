/*
 * Builds the settings page's buttons, its shut-down option and its version line, and sends each
 * click to a handler that either flips the shared shut-down flag or leaves for another page. The
 * page takes the program's keypad target when it is built and again on each show while enabled,
 * and gives it up only on Back, which Esc also reaches. One test, whether the linked instrument is
 * hardware variant 2 or 3, sets the buzzer button's text, disables sleep and shut-down, and in
 * OnBuzzer opens the sensor-ID dialog in place of leaving. Every handler except the shut-down
 * toggle returns at once while the page is disabled.
 */
#include "torvo/ui/pages/CSettingsDlg.h"

#include "link/InstrumentControl.h"
#include "shell/IInstrumentAccess.h"
#include "shell/KeypadKey.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/AppSettings.h"
#include "torvo/ui/pages/CSensorIDDlg.h"

#include <QLabel>

CSettingsDlg::CSettingsDlg(const PageContext& context, QWidget* parent, AppSettings& flags)
    : CMenuPage(context, parent), m_flags(flags)
{
    m_unit = AddButton(1013, LanguageText(this, 181, "Measurement Unit"), Ltrb(20, 30, 300, 150));
    m_language = AddButton(1014, LanguageText(this, 182, "Language"), Ltrb(20, 170, 300, 290));
    m_buzzer = AddButton(1015, {}, Ltrb(340, 30, 620, 150));
    m_sleep = AddButton(1016, LanguageText(this, 204, "Sleep Mode"), Ltrb(340, 170, 620, 290));
    m_back = AddButton(1012, LanguageText(this, 8, "Back"), Ltrb(170, 310, 470, 430));
    m_shutdown = AddChoice(1004, LanguageText(this, 200, "Shut down Velora Torvo on program exit"),
                           Ltrb(20, 440, 620, 460), 12.0f, true);
    m_shutdown->SetCheck(m_flags.shutdown);
    m_version =
        AddLabel(1216, QStringLiteral("Velora Torvo for PC v%1.%2").arg(kVersionMajor).arg(kVersionMinor),
                 Ltrb(5, 2, 635, 18), TitleFont(9.0f));
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(m_unit, &CLargeButton::clicked, this, &CSettingsDlg::OnUnit);
    connect(m_language, &CLargeButton::clicked, this, &CSettingsDlg::OnLanguage);
    connect(m_buzzer, &CLargeButton::clicked, this, &CSettingsDlg::OnBuzzer);
    connect(m_sleep, &CLargeButton::clicked, this, &CSettingsDlg::OnSleep);
    connect(m_back, &CLargeButton::clicked, this, &CSettingsDlg::OnBack);
    connect(m_shutdown, &CSimpleRadio::clicked, this, &CSettingsDlg::OnShutdownOption);

    // The variant is that of the instrument as last opened and identified.
    IInstrumentAccess* link = Link();
    // With no link this is false, so the page shows Buzzer and keeps sleep and shut-down usable.
    const bool sensorId = link && (link->IsHardwareVariant2() || link->IsHardwareVariant3());
    m_buzzer->setText(sensorId ? LanguageText(this, 233, "I2C ID") : LanguageText(this, 201, "Buzzer"));
    m_sleep->setEnabled(!sensorId);
    m_shutdown->setEnabled(!sensorId);
    // Makes OnKeypadKey receive the keypad's keys while this page is up.
    Program().keypad.target = this;
}

void CSettingsDlg::showEvent(QShowEvent* e)
{
    CMenuPage::showEvent(e);
    // A disabled page leaves the keypad target as it is.
    if (isEnabled())
        Program().keypad.target = this;
}

void CSettingsDlg::OnKeypadKey(int key)
{
    if (key == KeyEsc)
        OnBack();
}

void CSettingsDlg::OnBack()
{
    if (!isEnabled())
        return;
    // Cleared before leaving so later keys no longer reach this page.
    Program().keypad.target = nullptr;
    Leave(PageExit::SettingsBack);
}

void CSettingsDlg::OnLanguage()
{
    if (!isEnabled())
        return;
    Leave(PageExit::SettingsToLanguage);
}

void CSettingsDlg::OnShutdownOption()
{
    // The check mark is set from the flag after the flip, so the two always agree.
    m_flags.shutdown = !m_flags.shutdown;
    m_shutdown->SetCheck(m_flags.shutdown);
}

void CSettingsDlg::OnUnit()
{
    if (isEnabled())
        OpenAndLeave(PageExit::SettingsToUnit);
}

void CSettingsDlg::OnBuzzer()
{
    // When OpenForNextPage reports failure the page stays as it is.
    if (!isEnabled() || !OpenForNextPage())
        return;
    IInstrumentAccess* link = Link();
    // On these variants the page does not leave: it runs the dialog when commands are available,
    // then closes the instrument and restores itself.
    if (link->IsHardwareVariant2() || link->IsHardwareVariant3()) {
        if (InstrumentControl* commands = InstrumentCommands()) {
            CSensorIDDlg dialog(*commands, this);
            dialog.exec();
        }
        // The dialog's result does not matter: the instrument is closed in every case.
        link->CloseDevice();
        Restore();
        return;
    }
    // Other variants go on to the buzzer page.
    LeaveWithOptionFiles(PageExit::SettingsToBuzzer);
}

void CSettingsDlg::OnSleep()
{
    if (isEnabled() && OpenForNextPage())
        LeaveWithOptionFiles(PageExit::SettingsToSleep);
}
