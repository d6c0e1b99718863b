#pragma once
// The family menu of the thickness (page 9) and corrosion (page 12) families.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CThicknessMenu : public CStandInPage {
  Q_OBJECT
public:
  CThicknessMenu(const PageContext& context, QWidget* parent);
  int Group() const override { return m_context.fields.familyPageMode; }
};
