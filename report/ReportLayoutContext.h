#pragma once
// What the objects of one report share while it is laid out and drawn: the page they are placed
// on and the font cache. Each report has its own, so that two reports can be laid out at once.
#include "report/CFontCollection.h"
#include "report/ReportPageState.h"

namespace torvo
{

struct ReportLayoutContext {
    ReportPageState page;
    CFontCollection fonts;
};

} // namespace torvo
