/*
 * Passes the DGS screen's button presses on to the model's DGS calls once Attach has set the model
 * and Enter has switched DGS mode on. Every handler checks Active first, so presses before Enter,
 * after Leave or without a model do nothing. A reference locks the inputs only when the model
 * reports success, and Modify releases the curve and opens the inputs again.
 */
#include "screens/CDgsView.h"

#include "model/ModelDgs.h"
#include "model/ModelParams.h"

namespace torvo
{

CDgsView::CDgsView(IDgsViewView& view, std::function<std::u16string(int)> texts)
    : m_view(view), m_texts(std::move(texts))
{
}

void CDgsView::Attach(ModelDgs* dgs, const ModelParams* params)
{
    m_dgs = dgs;
    m_params = params;
}

void CDgsView::Enter()
{
    // A second Enter while already on does not enter the model's DGS mode again.
    if (!m_dgs || m_on)
        return;
    m_dgs->EnterDGSMode();
    DrawPictures();
    m_on = true;
    m_view.SetInputsEnabled(true);
}

void CDgsView::Leave()
{
    if (!m_on)
        return;
    if (m_dgs)
        m_dgs->LeaveDGSMode();
    m_on = false;
    m_view.ReleaseGainLock();
}

void CDgsView::DrawPictures()
{
    // The block caption joins the current Range value, the probe correction and language text 14.
    m_view.DrawPictures(MakeDgsBlockCaption(m_params->Param(ParamId::Range)->GetValue(),
                                            m_dgs->GetDGSProbeCorrection(), m_texts(14)));
}

void CDgsView::OnProbeSelected()
{
    if (!Active())
        return;
    m_dgs->ApplyDGSProbe();
    DrawPictures();
}

void CDgsView::OnDiameterSelected()
{
    if (Active())
        m_dgs->ApplyDGSDiameter();
}

void CDgsView::OnEquivalentReference()
{
    if (!Active())
        return;
    // On a zero result the inputs stay enabled and the error is shown; the back-wall reference
    // below fails without any message.
    if (m_dgs->ApplyReflectorGain(1) == 0) {
        m_view.ShowReferenceError();
        return;
    }
    m_view.SetInputsEnabled(false);
}

void CDgsView::OnBackwallReference()
{
    if (Active() && m_dgs->ApplyReflectorGain(0) != 0)
        m_view.SetInputsEnabled(false);
}

void CDgsView::OnModify()
{
    if (!Active())
        return;
    m_dgs->ReleaseDGSCurve();
    m_view.SetInputsEnabled(true);
    m_view.HighlightFirstControl();
}

void CDgsView::OnApply()
{
    if (!Active())
        return;
    m_dgs->ApplyDGSCurve();
    m_view.SetApplyEnabled(false);
}

} // namespace torvo
