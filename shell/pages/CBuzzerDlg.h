#pragma once
// The buzzer option page; it starts with the instrument open.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CBuzzerDlg : public CStandInPage {
  Q_OBJECT
public:
  CBuzzerDlg(const PageContext& context, QWidget* parent);
};
