/*
 * Sends the instrument's screen-blanking and probe-identifier commands, each as one exchange of
 * the command byte and a zero byte through the transport. A write also sends the identifier byte.
 * The screen commands are skipped on firmware older than kFirmwareScreen.
 */
#include "link/InstrumentControl.h"

namespace
{
uint8_t Command(InstrumentCommand c)
{
    return static_cast<uint8_t>(c);
}
} // namespace

void InstrumentControl::BlankScreen()
{
    if (m_model.firmwareVersion >= kFirmwareScreen)
        m_transport.Exchange({Command(InstrumentCommand::BlankScreen), 0}, InstrumentPacket::kScreenReply,
                             true);
}

void InstrumentControl::UnblankScreen()
{
    if (m_model.firmwareVersion >= kFirmwareScreen)
        m_transport.Exchange({Command(InstrumentCommand::UnblankScreen), 0}, InstrumentPacket::kScreenReply,
                             true);
}

uint8_t InstrumentControl::ReadSensorId()
{
    const ReplyResult r = m_transport.Exchange({Command(InstrumentCommand::ReadSensorId), 0},
                                               InstrumentPacket::kReadSensorIdReply, true);
    // The identifier is byte 2 of the reply. Any result other than Failed reads it.
    return r != ReplyResult::Failed ? m_transport.Reply()[2] : 0;
}

int InstrumentControl::WriteSensorId(uint8_t id)
{
    // The ReplyResult enum value is passed through unchanged as an int.
    return static_cast<int>(m_transport.Exchange({Command(InstrumentCommand::WriteSensorId), 0, id},
                                                 InstrumentPacket::kWriteSensorIdReply, true));
}
