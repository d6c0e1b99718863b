#include "torvo/ui/pages/CXValDlg.h"

#include "model/ModelParams.h"
#include "model/ui/CParamControl.h"
#include "shell/ui/CLargeButton.h"
#include "shell/ui/ShowMessage.h"
#include "torvo/ui/pages/FlawSetupFile.h"

CXValDlg::CXValDlg(const PageContext& context, QWidget* parent, const FlawPageModel& model)
    : CMenuPage(context, parent), m_model(model)
{
    m_xValue = new CParamControl(this);
    m_xValue->Create(Ltrb(50, 85, 590, 221), 1191);
    m_save = AddButton(1023, LanguageText(this, 4, "Save"), Ltrb(130, 410, 310, 470));
    m_cancel = AddButton(2, LanguageText(this, 6, "Cancel"), Ltrb(330, 410, 510, 470));
    connect(m_save, &CLargeButton::clicked, this, &CXValDlg::OnSave);
    connect(m_cancel, &CLargeButton::clicked, this, &CXValDlg::OnCancel);
    m_xValue->AttachParam(m_model.params ? m_model.params->Param(ParamId::xVal) : nullptr);
}

CXValDlg::~CXValDlg()
{
    m_xValue->AttachParam(nullptr);
}

void CXValDlg::OnSave()
{
    // A set-up that could not be written keeps the page: the operator may try again or cancel.
    // One that was written is the one the instrument holds now, which the page manager hears.
    if (isEnabled() && StoreFlawSetup(m_model.record))
        LeaveBy(m_model.record ? PageExit::XValueStored : PageExit::XValueBack);
}

void CXValDlg::OnCancel()
{
    if (isEnabled())
        LeaveBy(PageExit::XValueBack);
}

void CXValDlg::LeaveBy(PageExit exit)
{
    // No control may reach the model once the page manager drops it.
    m_xValue->AttachParam(nullptr);
    m_model = {};
    CloseAndLeave(exit);
}
