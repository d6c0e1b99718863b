#pragma once
// The instrument lock page.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CDLG_LockMngr : public CStandInPage {
  Q_OBJECT
public:
  CDLG_LockMngr(const PageContext& context, QWidget* parent);
};
