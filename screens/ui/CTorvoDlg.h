#pragma once
// The measurement screen of the three families (page modes 6, 10, 11, 13 and 14). It stands in for
// the screen until its own is built: it shows which family and stage it measures and offers the
// screen's exits.
#include "shell/pages/CStandInPage.h"

class CTorvoDlg : public CStandInPage {
  Q_OBJECT
public:
  CTorvoDlg(const PageContext& context, QWidget* parent);

  int Family() const { return m_context.fields.screenFamily; }
  int Stage() const { return m_context.fields.screenStage; }
};
