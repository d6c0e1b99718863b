#pragma once
// The classic operating panel of flaw detection.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CClassicKamsel : public CStandInPage {
  Q_OBJECT
public:
  CClassicKamsel(const PageContext& context, QWidget* parent);
};
