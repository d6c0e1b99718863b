#pragma once
// The data-logger page; it starts with the instrument open.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CDLDialog : public CStandInPage {
  Q_OBJECT
public:
  CDLDialog(const PageContext& context, QWidget* parent);
};
