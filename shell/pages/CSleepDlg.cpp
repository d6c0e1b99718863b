#include "shell/pages/CSleepDlg.h"

CSleepDlg::CSleepDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 204, "Sleep Mode",
                   {{1, 8, "Back", Instrument::Close, 0}}) {}
