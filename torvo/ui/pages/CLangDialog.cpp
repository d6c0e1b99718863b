/*
 * Lists the language database's languages as up to twelve radio choices in two columns of six. A
 * click selects that language at once, then relabels the buttons and moves the check. Save stores
 * the selection in the program settings. Cancel reselects the name remembered by LayoutPage. Both
 * disable the page and then leave by LanguageBack, so a second click finds the page disabled and
 * does nothing.
 */
#include "torvo/ui/pages/CLangDialog.h"

#include "shell/CLDBReader.h"
#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"

#include <algorithm>

CLangDialog::CLangDialog(const PageContext& context, QWidget* parent) : CMenuPage(context, parent)
{
    for (int i = 0; i < kMaxChoices; ++i) {
        // Indices 0 to 5 fill the left column and 6 to 11 the right: for example i = 8 gives
        // column 1, row 2, so the rect runs from top 150 to bottom 180.
        const int column = i / 6;
        const int row = i % 6;
        const QRect rect = column == 0 ? Ltrb(30, 30 + 60 * row, 320, 60 + 60 * row)
                                       : Ltrb(320, 30 + 60 * row, 610, 60 + 60 * row);
        // The choices start without text and get control ids 1226 to 1237; LayoutPage gives them
        // their names afterwards.
        m_choices[size_t(i)] = AddChoice(1226 + i, {}, rect, 18.0f, false);
        connect(m_choices[size_t(i)], &CSimpleRadio::clicked, this, [this, i] { OnLanguage(i); });
    }
    m_save = AddButton(1023, {}, Ltrb(130, 390, 310, 430));
    m_cancel = AddButton(2, {}, Ltrb(330, 390, 510, 430));
    connect(m_save, &CLargeButton::clicked, this, &CLangDialog::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CLangDialog::OnCancelLanguage);
    LayoutPage();
}

int CLangDialog::ListedCount() const
{
    // Languages past the twelfth are never offered, because no choice exists for them.
    return std::min(Program().language.LanguageCount(), kMaxChoices);
}

void CLangDialog::LayoutPage()
{
    const torvo::CLDBReader& db = Program().language;
    m_save->setText(LanguageText(this, 4, "Save"));
    m_cancel->setText(LanguageText(this, 6, "Cancel"));
    const int listed = ListedCount();
    for (int i = 0; i < kMaxChoices; ++i) {
        CSimpleRadio* choice = m_choices[size_t(i)];
        if (i < listed) {
            choice->setText(QString::fromStdU16String(db.LanguageName(i)));
            choice->SetCheck(i == db.CurrentLanguage());
            choice->show();
        } else {
            choice->hide();
        }
    }
    // With no languages the remembered name stays empty, and Cancel then selects nothing.
    m_previousLanguage = db.LanguageCount() > 0 ? db.CurrentLanguageName() : std::u16string();
}

void CLangDialog::OnLanguage(int index)
{
    torvo::CLDBReader& db = Program().language;
    // Hidden choices and any index outside the listed range are ignored.
    if (index < 0 || index >= ListedCount())
        return;
    // A copy: selecting may rebuild what the name refers to.
    const std::u16string name = db.LanguageName(index);
    db.SelectLanguage(name);
    m_save->setText(LanguageText(this, 4, "Save"));
    m_cancel->setText(LanguageText(this, 6, "Cancel"));
    const int listed = ListedCount();
    // The check follows db.CurrentLanguage() after the selection, not the clicked index, so the
    // mark shows what the database actually holds.
    for (int j = 0; j < listed; ++j)
        m_choices[size_t(j)]->SetCheck(j == db.CurrentLanguage());
}

void CLangDialog::OnSave()
{
    if (!isEnabled())
        return;
    // Disabling first makes a repeated click stop at the isEnabled test above.
    setEnabled(false);
    Program().language.SaveLanguage(Program().settings);
    Leave(PageExit::LanguageBack);
}

void CLangDialog::OnCancelLanguage()
{
    if (!isEnabled())
        return;
    setEnabled(false);
    if (!m_previousLanguage.empty())
        Program().language.SelectLanguage(m_previousLanguage);
    Leave(PageExit::LanguageBack);
}
