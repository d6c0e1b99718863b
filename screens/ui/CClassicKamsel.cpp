#include "screens/ui/CClassicKamsel.h"

CClassicKamsel::CClassicKamsel(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 114, "Flaw (classic panel)",
                   {{1, 0, "Start page", Instrument::AsItIs, 0},
                        {2, 0, "Standard screen", Instrument::AsItIs, 0},
                        {3, 0, "Miscellaneous", Instrument::AsItIs, 0}}) {}
