/*
 * Holds the remote-control state in file-local globals: the connection, the A-scan streaming flag
 * and a count of live CommandHold objects. The senders test the connection themselves, so pages
 * may call them whether or not a peer is connected.
 */
#include "shell/base/RemoteState.h"

#include "shell/base/RemoteProtocol.h"

namespace remote
{
namespace
{
IRemoteConnection* g_connection = nullptr;
bool g_streaming = false;
// A count rather than a flag, so nested holds keep commands waiting until the last one is
// destroyed.
int g_holds = 0;
} // namespace

IRemoteConnection* Connection()
{
    return g_connection;
}
void SetConnection(IRemoteConnection* connection)
{
    g_connection = connection;
}

bool AScanStreaming()
{
    return g_streaming;
}
void SetAScanStreaming(bool on)
{
    g_streaming = on;
}

void StreamAScanFrame(const uint8_t* frame, size_t size)
{
    // A frame of any size other than kAScanFrameSize is dropped without a message, as is a null
    // frame.
    if (g_streaming && g_connection && frame && size == kAScanFrameSize)
        g_connection->QueueMessage(kAScanFrame, size, frame);
}

void SendSettingsSummary(const uint8_t* summary, size_t size)
{
    if (g_connection && summary && size == kSummarySize)
        g_connection->QueueMessage(kSettingsSummary, size, summary);
}

CommandHold::CommandHold()
{
    ++g_holds;
}
CommandHold::~CommandHold()
{
    --g_holds;
}
bool CommandsHeld()
{
    return g_holds > 0;
}

} // namespace remote
