#include "shell/pages/CGeometryDlg.h"

CGeometryDlg::CGeometryDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 140, "Geometry",
                   {{1, 8, "Back", Instrument::Close, 0}}) {}
