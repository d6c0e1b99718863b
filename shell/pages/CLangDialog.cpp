#include "shell/pages/CLangDialog.h"

CLangDialog::CLangDialog(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 182, "Language",
                   {{2, 8, "Back", Instrument::AsItIs, 0}}) {}
