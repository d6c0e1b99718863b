#pragma once
// The link option page; it starts with the instrument open.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CLinkDelDlg : public CStandInPage {
  Q_OBJECT
public:
  CLinkDelDlg(const PageContext& context, QWidget* parent);
};
