/*
 * Serves both families. A familyPageMode of PageCorrosionMenu gives 116 and "Corrosion", any other
 * mode gives 74 and "Thickness", and both get the same three buttons.
 */
#include "shell/pages/CThicknessMenu.h"

CThicknessMenu::CThicknessMenu(const PageContext& context, QWidget* parent)
    : CStandInPage(context, parent, context.fields.familyPageMode == PageCorrosionMenu ? 116 : 74, context.fields.familyPageMode == PageCorrosionMenu ? "Corrosion" : "Thickness",
                   {{1, 142, "Calibration", Instrument::Open, 0},
                        {2, 143, "Measurement", Instrument::Open, 0},
                        {3, 8, "Back", Instrument::AsItIs, 0}}) {}
