#pragma once
// The X-value page; it starts with the instrument open and the flaw-detection model built.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CXValDlg : public CStandInPage {
  Q_OBJECT
public:
  CXValDlg(const PageContext& context, QWidget* parent);
};
