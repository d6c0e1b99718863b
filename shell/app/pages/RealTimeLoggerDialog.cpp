/*
 * Keeps the one runner in a function-local static that starts empty.
 */
#include "shell/app/pages/RealTimeLoggerDialog.h"

RealTimeLoggerDialogRunner& RealTimeLoggerDialog()
{
    static RealTimeLoggerDialogRunner runner;
    return runner;
}
