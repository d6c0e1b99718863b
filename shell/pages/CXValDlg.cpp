#include "shell/pages/CXValDlg.h"

CXValDlg::CXValDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 134, "X-Value",
                   {{1, 8, "Back", Instrument::Close, 0}}) {}
