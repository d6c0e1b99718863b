#include "torvo/ui/pages/CLinkDelDlg.h"

#include "shell/IInstrumentAccess.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"
#include "shell/ui/UnstoredNotice.h"

#include <QLabel>

CLinkDelDlg::CLinkDelDlg(const PageContext& context, QWidget* parent) : CMenuPage(context, parent)
{
    IInstrumentAccess* link = Link();
    m_working = link && link->LinkDelayOption();

    m_label = AddLabel(1067, LanguageText(this, 210, "Display Delay=Probe Delay"), Ltrb(100, 100, 540, 140),
                       TitleFont(22.0f));
    m_option = AddChoice(1221, LanguageText(this, 54, "ON"), Ltrb(170, 200, 470, 240), 26.0f, true);
    m_option->SetCheck(m_working);
    m_save = AddButton(1023, LanguageText(this, 4, "Save"), Ltrb(130, 340, 310, 380));
    m_cancel = AddButton(2, LanguageText(this, 6, "Cancel"), Ltrb(330, 340, 510, 380));
    SetFrame(QRect(90, 90, 460, 300));

    connect(m_option, &CSimpleRadio::clicked, this, &CLinkDelDlg::OnOption);
    connect(m_save, &CLargeButton::clicked, this, &CLinkDelDlg::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CLinkDelDlg::OnCancel);
}

void CLinkDelDlg::OnOption()
{
    m_working = !m_working;
    m_option->SetCheck(m_working);
}

void CLinkDelDlg::OnSave()
{
    if (!isEnabled())
        return;
    if (IInstrumentAccess* link = Link()) {
        const bool before = link->LinkDelayOption();
        link->SetLinkDelayOption(m_working);
        // The page stays with the choice when the instrument does not take it; the link goes
        // back to what the instrument holds, so that Cancel writes nothing.
        const WriteFailure why = link->StoreOptions();
        if (why != WriteFailure::None && why != WriteFailure::Decided) {
            link->SetLinkDelayOption(before);
            TellUnstored(this, Unstored::Settings, why);
            return;
        }
        // Decided: the instrument gets the choice once it answers again; told over the next page.
        if (why == WriteFailure::Decided)
            TellUnstored(window(), Unstored::Settings, why);
        link->CloseDevice();
    }
    Leave(PageExit::LinkBack);
}

void CLinkDelDlg::OnCancel()
{
    if (!isEnabled())
        return;
    CloseAndLeave(PageExit::LinkBack);
}
