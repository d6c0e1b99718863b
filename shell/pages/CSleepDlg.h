#pragma once
// The sleep-mode page; it starts with the instrument open.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CSleepDlg : public CStandInPage {
  Q_OBJECT
public:
  CSleepDlg(const PageContext& context, QWidget* parent);
};
