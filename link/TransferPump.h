#pragma once
// Long transfers run on the user-interface thread and let waiting window messages through between
// chunks, so that the progress window repaints. The progress window gives the logger transfer its
// pump while it shows; without one the transfers simply run through. A pump must not deliver user
// input or remote commands.
#include <functional>

namespace torvo
{

using TransferPump = std::function<void()>;

} // namespace torvo
