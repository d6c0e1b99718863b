#include "shell/pages/CLinkDelDlg.h"

CLinkDelDlg::CLinkDelDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 210, "Display Delay=Probe Delay",
                   {{1, 8, "Back", Instrument::Close, 0}}) {}
