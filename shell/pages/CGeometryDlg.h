#pragma once
// The probe geometry page; it starts with the instrument open and the flaw-detection model built.
// It stands in for the page until its own screen is built.
#include "shell/pages/CStandInPage.h"

class CGeometryDlg : public CStandInPage {
  Q_OBJECT
public:
  CGeometryDlg(const PageContext& context, QWidget* parent);
};
