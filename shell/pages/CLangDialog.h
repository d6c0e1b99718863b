#pragma once
// The language page.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CLangDialog : public CStandInPage {
  Q_OBJECT
public:
  CLangDialog(const PageContext& context, QWidget* parent);
};
