#pragma once
// The logger transfers report through a callback; a window that shows their progress takes the
// reports as its window messages: WM_TRANSFER_PROGRESS (wParam percent) while they run and
// WM_TRANSFER_DONE (wParam percent, lParam DataLogger::kTransferComplete or kTransferFailed).
#include "link/DataLoggerLayout.h"
#include "link/DataLoggerTransfer.h"
#include "shell/WindowMessages.h"

namespace torvo
{

// Empty when there is no window.
inline TransferCallback PostTransferMessages(IMessageTarget* window)
{
    if (!window)
        return {};
    return [window](const TransferEvent& e) {
        const auto percent = static_cast<uintptr_t>(e.percent);
        if (e.kind == TransferEvent::Kind::Progress)
            window->PostMessage(WM_TRANSFER_PROGRESS, percent, 0);
        else
            window->PostMessage(WM_TRANSFER_DONE, percent,
                                e.complete ? DataLogger::kTransferComplete : DataLogger::kTransferFailed);
    };
}

} // namespace torvo
