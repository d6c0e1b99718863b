#pragma once
// The calibration pages of the measurement screen, without the window: the thickness calibration
// and the corrosion calibrations (one point, or two points "0 to 1st"), whose results the tick
// forms and "SET" applies, and the two-point calibration of flaw detection on two known sound
// paths. The window shows the reference thickness, the result statics and the message boxes.
#include "link/MeasuringFamily.h"

#include <functional>
#include <optional>
#include <string>

class IParamEditing;
class ModelMeasurement;
class ModelParams;

namespace torvo
{

// What the calibration pages change on the screen.
class ICalibrationView
{
  public:
    virtual ~ICalibrationView() = default;
    // The reference thickness on the parameter control, below the results (shown); or let go of,
    // hidden and back in the soft-key area.
    virtual void ShowReferenceControl(bool on) = 0;
    // Statics 1036 (the delay or velocity label), 1037 (its value), 1048 ("US Velocity") and 1049
    // (the calibration result).
    virtual void ShowStatic(int id, bool shown) = 0;
    virtual void SetStaticText(int id, const std::u16string& text) = 0;
    virtual void SetSoftKeyEnabled(int key, bool on) = 0;
    // The gate the painter marks (0 none).
    virtual void SelectGate(int gate) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool Confirm(const std::u16string& text) = 0;
    virtual void Refuse(const std::u16string& text) = 0;
};

// The parts of the set-up model the calibrations read and set (not owned).
struct CalibrationModel {
    ModelParams& params;
    ModelMeasurement& measurement;
    IParamEditing& editing;
};

class CCalibrationPage
{
  public:
    // Texts by language number.
    CCalibrationPage(MeasuringFamily family, ICalibrationView& view,
                     std::function<std::u16string(int)> texts);

    // The model the pages drive; none after Detach().
    void Attach(const CalibrationModel& model) { m_model.emplace(model); }
    void Detach() { m_model.reset(); }

    // Whether `page` is a calibration page of `family`.
    static bool IsCalibrationPage(MeasuringFamily family, int page);
    // Soft-key page `page` was shown: a calibration page sets up its statics and reference.
    void ShowPage(int page);
    // Back from the calibration page: the reference control and the statics go.
    void Leave();
    bool Shown() const { return m_page != 0; }
    // The page whose results the tick forms (the first corrosion point forms none); 0 for none.
    int ResultsPage() const;

    // The results of this tick; a velocity below 0 means none. They enable "SET".
    void SetResults(float velocity, float probeDelay);
    float VelocityResult() const { return m_velocity; }
    float ProbeDelayResult() const { return m_probeDelay; }
    // "SET": the results become the set-up's velocity (and probe delay).
    void Apply();

    // The two-point calibration of flaw detection: whether "SET" (key 2) may be pressed, and
    // pressing it.
    void UpdateTwoPointSetKey();
    void ApplyTwoPoint();

  private:
    bool Imperial() const;

    MeasuringFamily m_family;
    ICalibrationView& m_view;
    std::function<std::u16string(int)> m_texts;
    std::optional<CalibrationModel> m_model;
    int m_page = 0; // the calibration page shown, 0 none
    float m_velocity = -1;
    float m_probeDelay = -1;
};

} // namespace torvo
