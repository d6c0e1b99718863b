#pragma once
// Long transfers run on the user-interface thread and let waiting window messages through between
// chunks, so that the progress window repaints. The window layer installs the pump; without one
// the transfers simply run through. A pump must not deliver user input or remote commands.
#include <functional>

namespace torvo
{

using TransferPump = std::function<void()>;

// Installs `pump` (empty: none) and hands back the one it replaces.
TransferPump InstallTransferPump(TransferPump pump);
// Runs the installed pump once; nothing when none is installed.
void PumpTransferMessages();

} // namespace torvo
