#include "shell/pages/CMiscDlg.h"

CMiscDlg::CMiscDlg(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 0, "Miscellaneous",
                   {{1, 140, "Geometry", Instrument::Open, 0},
                        {2, 134, "X-Value", Instrument::Open, 0},
                        {5, 210, "Display Delay=Probe Delay", Instrument::Open, 0},
                        {3, 8, "Back", Instrument::TryOpen, 4}}) {}
