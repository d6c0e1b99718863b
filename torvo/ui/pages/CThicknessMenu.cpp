/*
 * One class serves both the thickness and the corrosion family menus. The constructor copies the
 * family page mode from the context, and each handler picks its exit from it; any value other than
 * PageThicknessMenu takes the corrosion exit. A locked instrument disables Calibration.
 */
#include "torvo/ui/pages/CThicknessMenu.h"

#include "shell/ProgramContext.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/ShowMessage.h"

CThicknessMenu::CThicknessMenu(const PageContext& context, QWidget* parent)
    : CMenuPage(context, parent), m_familyPageMode(context.fields.familyPageMode)
{
    m_calibration = AddButton(1068, LanguageText(this, 142, "Calibration"), Ltrb(150, 45, 490, 145));
    m_measurement = AddButton(1192, LanguageText(this, 143, "Measurement"), Ltrb(150, 190, 490, 290));
    m_back = AddButton(1012, LanguageText(this, 8, "Back"), Ltrb(150, 335, 490, 435));
    connect(m_calibration, &CLargeButton::clicked, this, &CThicknessMenu::OnCalibration);
    connect(m_measurement, &CLargeButton::clicked, this, &CThicknessMenu::OnMeasurement);
    connect(m_back, &CLargeButton::clicked, this, &CThicknessMenu::OnBack);
    // A locked instrument keeps its calibration.
    if (Program().instrumentLocked)
        m_calibration->setEnabled(false);
}

void CThicknessMenu::OnCalibration()
{
    // Testing the button as well keeps a direct call from getting past the lock set in the
    // constructor.
    if (isEnabled() && m_calibration->isEnabled())
        OpenAndLeave(m_familyPageMode == PageThicknessMenu ? PageExit::ThicknessMenuToCalibration
                                                           : PageExit::CorrosionMenuToCalibration);
}

void CThicknessMenu::OnMeasurement()
{
    if (isEnabled())
        OpenAndLeave(m_familyPageMode == PageThicknessMenu ? PageExit::ThicknessMenuToMeasurement
                                                           : PageExit::CorrosionMenuToMeasurement);
}

void CThicknessMenu::OnBack()
{
    if (!isEnabled())
        return;
    Leave(m_familyPageMode == PageThicknessMenu ? PageExit::ThicknessMenuBack : PageExit::CorrosionMenuBack);
}
