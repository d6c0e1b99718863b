#pragma once
// The start page: the measuring families, the data logger, the settings and leaving the program.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CMainMenu : public CStandInPage {
  Q_OBJECT
public:
  CMainMenu(const PageContext& context, QWidget* parent);
};
