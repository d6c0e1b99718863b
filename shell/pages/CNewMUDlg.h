#pragma once
// The measurement-unit page; it starts with the instrument open.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CNewMUDlg : public CStandInPage {
  Q_OBJECT
public:
  CNewMUDlg(const PageContext& context, QWidget* parent);
};
