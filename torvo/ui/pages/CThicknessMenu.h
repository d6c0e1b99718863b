#pragma once
// The family menu of thickness (page 9) and corrosion (page 12): calibration, measurement or back.
#include "torvo/ui/pages/CMenuPage.h"

class CLargeButton;

class CThicknessMenu : public CMenuPage
{
    Q_OBJECT
  public:
    CThicknessMenu(const PageContext& context, QWidget* parent);

    CLargeButton* CalibrationButton() const { return m_calibration; }
    CLargeButton* MeasurementButton() const { return m_measurement; }
    CLargeButton* BackButton() const { return m_back; }

    void OnCalibration();
    void OnMeasurement();
    void OnBack();

  private:
    int m_familyPageMode;
    CLargeButton* m_calibration = nullptr;
    CLargeButton* m_measurement = nullptr;
    CLargeButton* m_back = nullptr;
};
