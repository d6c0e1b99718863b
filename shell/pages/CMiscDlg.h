#pragma once
// The miscellaneous page, reached from flaw detection.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CMiscDlg : public CStandInPage {
  Q_OBJECT
public:
  CMiscDlg(const PageContext& context, QWidget* parent);
};
