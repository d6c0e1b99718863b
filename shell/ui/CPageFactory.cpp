/*
 * Maps the page mode in a PageContext to the page class for it, through one stateless factory that
 * DefaultPageFactory returns. Some classes serve several modes and receive the mode in the
 * context. A page created with a non-null parent is owned by that parent, as Qt children are.
 */
#include "shell/ui/IPageFactory.h"

#include "screens/ui/CClassicKamsel.h"
#include "screens/ui/CTorvoDlg.h"
#include "shell/pages/CBuzzerDlg.h"
#include "shell/pages/CDLDialog.h"
#include "shell/pages/CDLG_LockMngr.h"
#include "shell/pages/CGeometryDlg.h"
#include "shell/pages/CLangDialog.h"
#include "shell/pages/CLinkDelDlg.h"
#include "shell/pages/CMainMenu.h"
#include "shell/pages/CMiscDlg.h"
#include "shell/pages/CNewMUDlg.h"
#include "shell/pages/CSettingsDlg.h"
#include "shell/pages/CSleepDlg.h"
#include "shell/pages/CThicknessMenu.h"
#include "shell/pages/CXValDlg.h"

namespace
{

class CPageFactory : public IPageFactory
{
  public:
    CPageBase* CreatePage(const PageContext& c, QWidget* parent) override
    {
        switch (c.pageMode) {
        case PageStart:
            return new CMainMenu(c, parent);
        case PageSettings:
            return new CSettingsDlg(c, parent);
        case PageUnit:
            return new CNewMUDlg(c, parent);
        case PageClassic:
            return new CClassicKamsel(c, parent);
        case PageLanguage:
            return new CLangDialog(c, parent);
        // These five flaw, thickness and corrosion modes all build the same page class, which gets
        // the mode through the context.
        case PageFlaw:
        case PageThicknessCal:
        case PageThicknessMeas:
        case PageCorrosionCal:
        case PageCorrosionMeas:
            return new CTorvoDlg(c, parent);
        case PageGeometry:
            return new CGeometryDlg(c, parent);
        case PageXValue:
            return new CXValDlg(c, parent);
        case PageThicknessMenu:
        // Both menu modes build the same menu class.
        case PageCorrosionMenu:
            return new CThicknessMenu(c, parent);
        case PageDataLogger:
            return new CDLDialog(c, parent);
        case PageMisc:
            return new CMiscDlg(c, parent);
        case PageBuzzer:
            return new CBuzzerDlg(c, parent);
        case PageSleep:
            return new CSleepDlg(c, parent);
        case PageLink:
            return new CLinkDelDlg(c, parent);
        case PageLock:
            return new CDLG_LockMngr(c, parent);
        // Any mode not listed above, PageNone among them, yields null.
        default:
            return nullptr;
        }
    }
};

} // namespace

IPageFactory& DefaultPageFactory()
{
    // A function-local static, built on first call and kept for the program's life.
    static CPageFactory factory;
    return factory;
}
