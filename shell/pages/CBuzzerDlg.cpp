#include "shell/pages/CBuzzerDlg.h"

CBuzzerDlg::CBuzzerDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 201, "Buzzer",
                   {{1, 8, "Back", Instrument::Close, 0}}) {}
