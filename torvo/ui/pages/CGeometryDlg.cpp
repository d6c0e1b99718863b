#include "torvo/ui/pages/CGeometryDlg.h"

#include "model/ModelGeometry.h"
#include "model/ModelParams.h"
#include "model/ui/CParamControl.h"
#include "platform/NumberFormat.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/CSimpleRadio.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/pages/FlawSetupFile.h"

namespace
{

bool IsOn(const ModelParams& params, ParamId id)
{
    return params.Rounded(id) == 1;
}

} // namespace

CGeometryDlg::CGeometryDlg(const PageContext& context, QWidget* parent, const FlawPageModel& model)
    : CMenuPage(context, parent), m_model(model)
{
    m_flat = AddChoice(1185, LanguageText(this, 183, "Flat"), Ltrb(30, 15, 610, 55), 22.0f, false);
    m_diameter = new CParamControl(this);
    m_diameter->Create(Ltrb(80, 65, 620, 201), 1188);
    // The two choices without a caption are bare 40 x 40 boxes beside their controls.
    m_curved = AddChoice(1186, QString(), Ltrb(30, 113, 70, 153), 22.0f, false);
    m_curved->setGeometry(Ltrb(30, 113, 70, 153));
    m_ignoreThickness =
        AddChoice(1187, LanguageText(this, 184, "Ignore Thickness"), Ltrb(30, 215, 610, 255), 22.0f, false);
    m_thickness = new CParamControl(this);
    m_thickness->Create(Ltrb(80, 265, 620, 401), 1189);
    m_useThickness = AddChoice(1007, QString(), Ltrb(30, 313, 70, 353), 22.0f, false);
    m_useThickness->setGeometry(Ltrb(30, 313, 70, 353));
    m_save = AddButton(1023, LanguageText(this, 4, "Save"), Ltrb(130, 410, 310, 470));
    m_cancel = AddButton(2, LanguageText(this, 6, "Cancel"), Ltrb(330, 410, 510, 470));

    connect(m_flat, &CSimpleRadio::clicked, this, &CGeometryDlg::OnFlat);
    connect(m_curved, &CSimpleRadio::clicked, this, &CGeometryDlg::OnCurved);
    connect(m_ignoreThickness, &CSimpleRadio::clicked, this, &CGeometryDlg::OnIgnoreThickness);
    connect(m_useThickness, &CSimpleRadio::clicked, this, &CGeometryDlg::OnUseThickness);
    connect(m_save, &CLargeButton::clicked, this, &CGeometryDlg::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CGeometryDlg::OnCancel);

    if (!m_model.params) {
        // Without a model there is nothing to edit; Save and Cancel still lead back.
        m_diameter->AttachParam(nullptr);
        m_thickness->AttachParam(nullptr);
        for (CSimpleRadio* choice : {m_flat, m_curved, m_ignoreThickness, m_useThickness})
            choice->setEnabled(false);
        return;
    }
    m_diameter->AttachParam(m_model.params->Param(ParamId::Diameter));
    m_thickness->AttachParam(m_model.params->Param(ParamId::Thickness));
    const bool thickness = IsOn(*m_model.params, ParamId::UseThickness);
    m_useThickness->SetCheck(thickness);
    m_ignoreThickness->SetCheck(!thickness);
    const bool curved = IsOn(*m_model.params, ParamId::UseDiameter);
    m_curved->SetCheck(curved);
    m_flat->SetCheck(!curved);
    m_ignoreThickness->setEnabled(!curved);
}

CGeometryDlg::~CGeometryDlg()
{
    DetachControls();
}

void CGeometryDlg::DetachControls()
{
    m_diameter->AttachParam(nullptr);
    m_thickness->AttachParam(nullptr);
    m_model = {};
}

void CGeometryDlg::OnFlat()
{
    if (!m_model.geometry)
        return;
    m_model.geometry->SetUseDiameter(0);
    m_curved->SetCheck(false);
    m_ignoreThickness->setEnabled(true);
}

void CGeometryDlg::OnCurved()
{
    if (!m_model.geometry)
        return;
    // The diameter correction needs the thickness: switching it on switches the thickness on too.
    m_model.geometry->SetUseDiameter(1);
    m_flat->SetCheck(false);
    m_ignoreThickness->SetCheck(false);
    m_ignoreThickness->setEnabled(false);
    m_useThickness->SetCheck(true);
}

void CGeometryDlg::OnIgnoreThickness()
{
    if (!m_model.geometry)
        return;
    m_model.geometry->SetUseThickness(0);
    m_useThickness->SetCheck(false);
}

void CGeometryDlg::OnUseThickness()
{
    if (!m_model.geometry)
        return;
    m_model.geometry->SetUseThickness(1);
    m_ignoreThickness->SetCheck(false);
}

void CGeometryDlg::OnSave()
{
    // A set-up that could not be written keeps the page: the operator may try again or cancel.
    // One that was written is the one the instrument holds now, which the page manager hears.
    if (isEnabled() && StoreFlawSetup(m_model.record))
        LeaveBy(m_model.record ? PageExit::GeometryStored : PageExit::GeometryBack);
}

void CGeometryDlg::OnCancel()
{
    if (isEnabled())
        LeaveBy(PageExit::GeometryBack);
}

void CGeometryDlg::LeaveBy(PageExit exit)
{
    // No control may reach the model once the page manager drops it.
    DetachControls();
    CloseAndLeave(exit);
}
