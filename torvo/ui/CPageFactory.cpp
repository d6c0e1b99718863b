/*
 * Creates the page for the mode in the page context, under the given parent widget. Some pages
 * also get the program's options, the model source, the current model wrapped as a flaw page
 * model, or the logger dialog runner. A mode with no case here yields nullptr, which the caller
 * must handle.
 */
#include "torvo/ui/CPageFactory.h"

#include "model/IModelSource.h"
#include "screens/ui/CClassicKamsel.h"
#include "screens/ui/CTorvoDlg.h"
#include "torvo/ui/pages/CBuzzerDlg.h"
#include "torvo/ui/pages/CDLDialog.h"
#include "torvo/ui/pages/CDLG_LockMngr.h"
#include "torvo/ui/pages/CGeometryDlg.h"
#include "torvo/ui/pages/CLangDialog.h"
#include "torvo/ui/pages/CLinkDelDlg.h"
#include "torvo/ui/pages/CMainMenu.h"
#include "torvo/ui/pages/CMiscDlg.h"
#include "torvo/ui/pages/CNewMUDlg.h"
#include "torvo/ui/pages/CSettingsDlg.h"
#include "torvo/ui/pages/CSleepDlg.h"
#include "torvo/ui/pages/CThicknessMenu.h"
#include "torvo/ui/pages/CXValDlg.h"

CPageFactory::CPageFactory(AppSettings& flags, const IModelSource& models,
                           RealTimeLoggerDialogRunner realTimeLogger)
    : m_flags(flags), m_models(models), m_realTimeLogger(std::move(realTimeLogger))
{
}

CPageBase* CPageFactory::CreatePage(const PageContext& c, QWidget* parent)
{
    switch (c.pageMode) {
    case PageStart:
        return new CMainMenu(c, parent);
    case PageSettings:
        return new CSettingsDlg(c, parent, m_flags);
    case PageUnit:
        return new CNewMUDlg(c, parent);
    case PageClassic:
        return new CClassicKamsel(c, parent, m_models);
    case PageLanguage:
        return new CLangDialog(c, parent);
    // The five flaw, thickness and corrosion measuring and calibration modes all build the same
    // screen class with the model source; each gets its own context, mode included.
    case PageFlaw:
    case PageThicknessCal:
    case PageThicknessMeas:
    case PageCorrosionCal:
    case PageCorrosionMeas:
        return new CTorvoDlg(c, parent, m_models);
    case PageGeometry:
        // The current model is taken when the page is built, so a page made while no model is
        // current gets whatever FlawPageModel::Of gives for nullptr.
        return new CGeometryDlg(c, parent, FlawPageModel::Of(m_models.CurrentModel()));
    case PageXValue:
        return new CXValDlg(c, parent, FlawPageModel::Of(m_models.CurrentModel()));
    case PageThicknessMenu:
    case PageCorrosionMenu:
        return new CThicknessMenu(c, parent);
    case PageDataLogger:
        return new CDLDialog(c, parent);
    case PageMisc:
        // The runner is passed on as given, an empty default included.
        return new CMiscDlg(c, parent, m_realTimeLogger);
    case PageBuzzer:
        return new CBuzzerDlg(c, parent);
    case PageSleep:
        return new CSleepDlg(c, parent, m_flags);
    case PageLink:
        return new CLinkDelDlg(c, parent);
    case PageLock:
        return new CDLG_LockMngr(c, parent);
    default:
        return nullptr;
    }
}
