#pragma once
// The settings page.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CSettingsDlg : public CStandInPage {
  Q_OBJECT
public:
  CSettingsDlg(const PageContext& context, QWidget* parent);

protected:
  // Esc on the keypad is Back; the function keys press the buttons.
  void OnKeypadKey(int key) override;
};
