#include "torvo/ui/pages/CSleepDlg.h"

#include "link/InstrumentControl.h"
#include "shell/IInstrumentAccess.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"
#include "torvo/AppSettings.h"

#include <QLabel>

namespace
{

struct TimeRow {
    uint8_t minutes;
    int id;
    QRect rect;
};

const TimeRow kTimes[4] = {
    {0, 1219, CMenuPage::Ltrb(50, 140, 300, 180)},
    {5, 1220, CMenuPage::Ltrb(340, 220, 590, 260)},
    {10, 1221, CMenuPage::Ltrb(50, 220, 300, 260)},
    {30, 1222, CMenuPage::Ltrb(340, 140, 590, 180)},
};

} // namespace

CSleepDlg::CSleepDlg(const PageContext& context, QWidget* parent, AppSettings& flags)
    : CMenuPage(context, parent), m_flags(flags)
{
    IInstrumentAccess* link = Link();
    m_sleepTime = link ? uint8_t(link->SleepTime()) : 0;
    m_blankOption = link && link->BlankScreenOnConnect();

    m_title = AddLabel(1067, LanguageText(this, 204, "Sleep Mode"), Ltrb(80, 60, 560, 100), TitleFont(28.0f));
    const QString minutes = LanguageText(this, 203, "Minutes");
    for (int i = 0; i < 4; ++i) {
        const TimeRow& row = kTimes[i];
        const QString text = row.minutes == 0 ? LanguageText(this, 202, "Never")
                                              : QStringLiteral("%1 ").arg(row.minutes) + minutes;
        m_times[i] = AddChoice(row.id, text, row.rect, 26.0f, false);
        // A stored time that is none of the four leaves every choice clear, and Save keeps it.
        m_times[i]->SetCheck(m_sleepTime == row.minutes);
        connect(m_times[i], &CSimpleRadio::clicked, this, [this, i] { OnTime(i); });
    }
    m_save = AddButton(1023, LanguageText(this, 4, "Save"), Ltrb(130, 380, 310, 420));
    m_cancel = AddButton(2, LanguageText(this, 6, "Cancel"), Ltrb(330, 380, 510, 420));
    m_blank = AddChoice(1223, LanguageText(this, 205, "Blank screen on connection"), Ltrb(50, 310, 590, 340),
                        22.0f, true);
    m_blank->SetCheck(m_blankOption);
    SetFrame(QRect(40, 50, 560, 380));

    connect(m_blank, &CSimpleRadio::clicked, this, &CSleepDlg::OnBlankOption);
    connect(m_save, &CLargeButton::clicked, this, &CSleepDlg::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CSleepDlg::OnCancel);
}

void CSleepDlg::OnTime(int i)
{
    if (i < 0 || i > 3)
        return;
    m_sleepTime = kTimes[i].minutes;
    for (int j = 0; j < 4; ++j)
        if (j != i)
            m_times[j]->SetCheck(false);
}

void CSleepDlg::OnBlankOption()
{
    m_blankOption = !m_blankOption;
    m_blank->SetCheck(m_blankOption);
    // The instrument's screen follows at once (the link sends nothing to older firmware).
    if (InstrumentControl* commands = InstrumentCommands()) {
        if (m_blankOption)
            commands->BlankScreen();
        else
            commands->UnblankScreen();
    }
}

void CSleepDlg::OnSave()
{
    if (!isEnabled())
        return;
    if (IInstrumentAccess* link = Link()) {
        const int sleepBefore = link->SleepTime();
        const bool blankBefore = link->BlankScreenOnConnect();
        link->SetSleepTime(m_sleepTime);
        link->SetBlankScreenOnConnect(m_blankOption);
        // The page stays with the choice when the instrument does not take it; the link goes
        // back to what the instrument holds, so that Cancel writes nothing.
        const WriteFailure why = link->StoreOptions();
        if (why != WriteFailure::None && why != WriteFailure::Decided) {
            link->SetSleepTime(uint8_t(sleepBefore));
            link->SetBlankScreenOnConnect(blankBefore);
            TellUnstored(this, Unstored::Settings, why);
            return;
        }
        // Decided: the instrument gets the choice once it answers again; told over the next page.
        if (why == WriteFailure::Decided)
            TellUnstored(window(), Unstored::Settings, why);
        link->CloseDevice(); // unblanks the instrument's screen
    }
    // Stored with the program's other options when it ends.
    m_flags.blankScreen = m_blankOption;
    Leave(PageExit::SleepBack);
}

void CSleepDlg::OnCancel()
{
    if (!isEnabled())
        return;
    CloseAndLeave(PageExit::SleepBack);
}
