#include "report/ReportPageState.h"

namespace torvo
{

// Returns one page state shared by the whole program, built on first call.
ReportPageState& PageState()
{
    static ReportPageState state;
    return state;
}

} // namespace torvo
