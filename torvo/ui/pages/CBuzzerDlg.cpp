#include "torvo/ui/pages/CBuzzerDlg.h"

#include "link/RegisterWriter.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"

#include <QLabel>

CBuzzerDlg::CBuzzerDlg(const PageContext& context, QWidget* parent) : CMenuPage(context, parent)
{
    m_title = AddLabel(1067, LanguageText(this, 201, "Buzzer"), Ltrb(130, 100, 510, 140), TitleFont(28.0f));
    m_on = AddChoice(1217, LanguageText(this, 54, "ON"), Ltrb(170, 180, 470, 220), 26.0f, false);
    m_off = AddChoice(1218, LanguageText(this, 55, "OFF"), Ltrb(170, 260, 470, 300), 26.0f, false);
    m_save = AddButton(1023, LanguageText(this, 4, "Save"), Ltrb(130, 340, 310, 380));
    m_cancel = AddButton(2, LanguageText(this, 6, "Cancel"), Ltrb(330, 340, 510, 380));
    SetFrame(QRect(120, 90, 400, 300));

    RegisterWriter* registers = Registers();
    const bool off = registers && registers->AlarmOutputsOff();
    m_on->SetCheck(!off);
    m_off->SetCheck(off);

    connect(m_on, &CSimpleRadio::clicked, this, &CBuzzerDlg::OnOn);
    connect(m_off, &CSimpleRadio::clicked, this, &CBuzzerDlg::OnOff);
    connect(m_save, &CLargeButton::clicked, this, &CBuzzerDlg::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CBuzzerDlg::OnCancel);
}

void CBuzzerDlg::OnOn()
{
    m_off->SetCheck(false);
}

void CBuzzerDlg::OnOff()
{
    m_on->SetCheck(false);
}

void CBuzzerDlg::OnSave()
{
    if (!isEnabled())
        return;
    if (IInstrumentAccess* link = Link()) {
        RegisterWriter* registers = Registers();
        const bool before = registers && registers->AlarmOutputsOff();
        if (registers)
            registers->SetAlarmOutputsOff(!m_on->GetCheck());
        // The page stays with the choice when the instrument does not take it; the link goes
        // back to what the instrument holds, so that Cancel writes nothing.
        const WriteFailure why = link->StoreOptions();
        if (why != WriteFailure::None && why != WriteFailure::Decided) {
            if (registers)
                registers->SetAlarmOutputsOff(before);
            TellUnstored(this, Unstored::Settings, why);
            return;
        }
        // Decided: the instrument gets the choice once it answers again, so nothing is left for
        // the page to keep; the line goes over the next page.
        if (why == WriteFailure::Decided)
            TellUnstored(window(), Unstored::Settings, why);
        link->CloseDevice();
    }
    Leave(PageExit::BuzzerBack);
}

void CBuzzerDlg::OnCancel()
{
    if (!isEnabled())
        return;
    CloseAndLeave(PageExit::BuzzerBack);
}
