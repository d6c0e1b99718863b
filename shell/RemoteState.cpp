/*
 * Queues A-scan frames and settings summaries only while a peer is connected and the size matches
 * exactly; CommandHold counts holds.
 */
#include "shell/RemoteState.h"

#include "shell/RemoteProtocol.h"

namespace remote
{

void RemoteState::StreamAScanFrame(const uint8_t* frame, size_t size)
{
    if (m_streaming && m_connection && frame && size == kAScanFrameSize)
        m_connection->QueueMessage(kAScanFrame, size, frame);
}

void RemoteState::SendSettingsSummary(const uint8_t* summary, size_t size)
{
    if (m_connection && summary && size == kSummarySize)
        m_connection->QueueMessage(kSettingsSummary, size, summary);
}

CommandHold::CommandHold(RemoteState& state) : m_state(state)
{
    // Holds nest: each live CommandHold adds one, so commands stay held until the last is
    // destroyed.
    ++m_state.m_holds;
}

CommandHold::~CommandHold()
{
    --m_state.m_holds;
}

} // namespace remote
