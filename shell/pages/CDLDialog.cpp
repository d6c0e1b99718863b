#include "shell/pages/CDLDialog.h"

CDLDialog::CDLDialog(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 117, "Data Logger",
                   {{1, 8, "Back", Instrument::Close, 0}}) {}
