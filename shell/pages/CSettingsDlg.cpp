#include "shell/pages/CSettingsDlg.h"
#include "shell/KeypadKey.h"

CSettingsDlg::CSettingsDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 7, "Settings",
                   {{1, 181, "Measurement Unit", Instrument::Open, 0},
                        {2, 182, "Language", Instrument::AsItIs, 0},
                        {3, 201, "Buzzer", Instrument::Open, 0},
                        {4, 204, "Sleep Mode", Instrument::Open, 0},
                        {6, 8, "Back", Instrument::AsItIs, 0}}) {}

void CSettingsDlg::OnKeypadKey(int key) {
  if (key == KeyEsc)
    TakeExit(ExitCount() - 1);
  else
    CStandInPage::OnKeypadKey(key);
}
