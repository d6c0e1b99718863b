#include "shell/pages/CNewMUDlg.h"

CNewMUDlg::CNewMUDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 181, "Measurement Unit",
                   {{2, 8, "Back", Instrument::Close, 0}}) {}
