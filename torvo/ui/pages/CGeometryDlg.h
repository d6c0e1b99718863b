#pragma once
// The probe geometry page: switches the curved-surface (diameter) and thickness corrections of the
// flaw-detection set-up and steps the diameter and thickness. It starts with the instrument open
// and the flaw-detection model current; Save writes the whole set-up back to the instrument, Cancel
// keeps the stored one. Either way the page closes the instrument and asks for the miscellaneous
// page; the page manager then drops the model.
#include "torvo/ui/pages/CMenuPage.h"
#include "torvo/ui/pages/FlawSetupFile.h"

class CLargeButton;
class CParamControl;
class CSimpleRadio;

class CGeometryDlg : public CMenuPage
{
    Q_OBJECT
  public:
    // `model`: the flaw-detection model the page edits (not owned; nullptr: none).
    CGeometryDlg(const PageContext& context, QWidget* parent, const FlawPageModel& model);
    ~CGeometryDlg() override;

    CSimpleRadio* FlatChoice() const { return m_flat; }
    CSimpleRadio* CurvedChoice() const { return m_curved; }
    CSimpleRadio* IgnoreThicknessChoice() const { return m_ignoreThickness; }
    CSimpleRadio* ThicknessChoice() const { return m_useThickness; }
    CParamControl* DiameterControl() const { return m_diameter; }
    CParamControl* ThicknessControl() const { return m_thickness; }
    CLargeButton* SaveButton() const { return m_save; }
    CLargeButton* CancelButton() const { return m_cancel; }

    void OnFlat();
    void OnCurved();
    void OnIgnoreThickness();
    void OnUseThickness();
    void OnSave();
    void OnCancel();

  private:
    void DetachControls();
    // Lets go of the model and leaves by `exit`.
    void LeaveBy(PageExit exit);

    FlawPageModel m_model;
    CSimpleRadio* m_flat = nullptr;
    CSimpleRadio* m_curved = nullptr;
    CSimpleRadio* m_ignoreThickness = nullptr;
    CSimpleRadio* m_useThickness = nullptr;
    CParamControl* m_diameter = nullptr;
    CParamControl* m_thickness = nullptr;
    CLargeButton* m_save = nullptr;
    CLargeButton* m_cancel = nullptr;
};
