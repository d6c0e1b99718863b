/*
 * Builds page breaks already marked laid out, for layout to insert.
 */
#include "report/CNewPage.h"

namespace torvo
{

std::unique_ptr<CNewPage> MakeLaidOutPageBreak()
{
    auto page = std::make_unique<CNewPage>(0);
    page->SetLaidOut(1);
    return page;
}

} // namespace torvo
