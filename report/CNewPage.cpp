#include "report/CNewPage.h"

namespace torvo
{

CNewPage* MakeLaidOutPageBreak()
{
    auto* page = new CNewPage(0);
    page->SetLaidOut(1);
    return page;
}

} // namespace torvo
