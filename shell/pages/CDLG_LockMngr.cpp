#include "shell/pages/CDLG_LockMngr.h"

CDLG_LockMngr::CDLG_LockMngr(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 0, "Instrument lock",
                   {{1, 8, "Back", Instrument::AsItIs, 0}}) {}
