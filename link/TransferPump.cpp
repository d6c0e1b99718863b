#include "link/TransferPump.h"

#include <utility>

namespace torvo
{

namespace
{
TransferPump& Installed()
{
    static TransferPump pump;
    return pump;
}
} // namespace

TransferPump InstallTransferPump(TransferPump pump)
{
    return std::exchange(Installed(), std::move(pump));
}

void PumpTransferMessages()
{
    // A copy, so that a pump replaced while it runs stays alive until it returns.
    TransferPump pump = Installed();
    if (pump)
        pump();
}

} // namespace torvo
