#pragma once
// The language page: the languages of the language database by their own names. A pick takes
// effect at once on the page as a preview; Save keeps it for this and later runs, Cancel returns
// to the language that was current when the page opened. Both lead back to the settings page.
#include "torvo/ui/pages/CMenuPage.h"

#include <array>
#include <string>

class CLargeButton;
class CSimpleRadio;

class CLangDialog : public CMenuPage
{
    Q_OBJECT
  public:
    CLangDialog(const PageContext& context, QWidget* parent);

    static constexpr int kMaxChoices = 12;

    CSimpleRadio* Choice(int i) const { return m_choices[size_t(i)]; }
    CLargeButton* SaveButton() const { return m_save; }
    CLargeButton* CancelButton() const { return m_cancel; }

    void OnLanguage(int index);
    void OnSave();
    void OnCancelLanguage();

  private:
    void LayoutPage();
    int ListedCount() const;

    std::array<CSimpleRadio*, kMaxChoices> m_choices{};
    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
    std::u16string m_previousLanguage;
};
