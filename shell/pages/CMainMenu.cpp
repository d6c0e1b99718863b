#include "shell/pages/CMainMenu.h"

CMainMenu::CMainMenu(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, 0, "Start page",
                   {{1, 114, "Flaw", Instrument::Open, 0},
                        {5, 74, "Thickness", Instrument::AsItIs, 0},
                        {6, 116, "Corrosion", Instrument::AsItIs, 0},
                        {7, 117, "Data Logger", Instrument::Open, 0},
                        {2, 7, "Settings", Instrument::AsItIs, 0},
                        {3, 179, "Close", Instrument::AsItIs, 0}}) {}
