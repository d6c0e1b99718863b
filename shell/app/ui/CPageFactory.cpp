/*
 * Maps the context's pageMode to a new page built on parent, and returns nullptr for any mode it
 * does not list. Several modes share one class: the five measurement and calibration modes all get
 * CTorvoDlg, and the two menus get CThicknessMenu. The shared page tells them apart from the
 * context it receives. The settings and sleep pages get the program flags by reference, the misc
 * page gets the logger runner, and the geometry and x-value pages get the model that is current
 * when they are built.
 */
#include "shell/app/ui/CPageFactory.h"

#include "model/IModelSource.h"
#include "screens/ui/CClassicKamsel.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/app/pages/CBuzzerDlg.h"
#include "shell/app/pages/CDLDialog.h"
#include "shell/app/pages/CDLG_LockMngr.h"
#include "shell/app/pages/CGeometryDlg.h"
#include "shell/app/pages/CLangDialog.h"
#include "shell/app/pages/CLinkDelDlg.h"
#include "shell/app/pages/CMainMenu.h"
#include "shell/app/pages/CMiscDlg.h"
#include "shell/app/pages/CNewMUDlg.h"
#include "shell/app/pages/CSettingsDlg.h"
#include "shell/app/pages/CSleepDlg.h"
#include "shell/app/pages/CThicknessMenu.h"
#include "shell/app/pages/CXValDlg.h"

// The flags and models are kept as references, so both must outlive the factory and every page
// that uses them.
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
    // One class serves all five modes and tells them apart from c.pageMode.
    case PageFlaw:
    case PageThicknessCal:
    case PageThicknessMeas:
    case PageCorrosionCal:
    case PageCorrosionMeas:
        return new CTorvoDlg(c, parent, m_models);
    case PageGeometry:
        // CurrentModel() is read here, once, when the page is created.
        return new CGeometryDlg(c, parent, m_models.CurrentModel());
    case PageXValue:
        return new CXValDlg(c, parent, m_models.CurrentModel());
    case PageThicknessMenu:
    case PageCorrosionMenu:
        return new CThicknessMenu(c, parent);
    case PageDataLogger:
        return new CDLDialog(c, parent);
    case PageMisc:
        return new CMiscDlg(c, parent, m_realTimeLogger);
    case PageBuzzer:
        return new CBuzzerDlg(c, parent);
    case PageSleep:
        return new CSleepDlg(c, parent, m_flags);
    case PageLink:
        return new CLinkDelDlg(c, parent);
    case PageLock:
        return new CDLG_LockMngr(c, parent);
    // Any other mode, including ones added to the enum later, gives no page.
    default:
        return nullptr;
    }
}
