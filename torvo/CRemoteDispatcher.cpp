/*
 * Runs remote commands from a table keyed by command number, checking the payload length and, for
 * some commands, that the host has a model, before calling the handler. It also sends replies and
 * reports (mode, parameter changes, version, set-up record, summary) over the current connection.
 * The connection pointer is shared with m_state, and the dispatcher clears it there only while
 * m_state still holds this same connection. When the session ends, or on Detach, A-scan streaming
 * stops and the hide and disable flags are cleared; at session end the window is also shown or
 * enabled again if this peer had hidden or disabled it.
 */
#include "torvo/CRemoteDispatcher.h"

#include "model/DisplayMode.h"
#include "platform/LittleEndian.h"
#include "shell/AppFunctions.h"
#include "shell/RemoteProtocol.h"
#include "torvo/RemoteParameterCodes.h"

#include <array>

namespace
{

// Exact: the payload must be exactly `length` bytes. AnySetup: it must be one of the three set-up
// record sizes. Any: no check, since the handler reads no payload.
enum class Length { Exact, AnySetup, Any };
// Model: the command is dropped without reply when the host has no model.
enum class Needs { Nothing, Model };

} // namespace

// The handler's fixed-offset reads depend on the length rule of its row; for example, DoParameter
// reads bytes 0..7 and its row demands exactly 8.
struct CRemoteDispatcher::CommandRow {
    uint32_t command;
    Length lengthRule;
    size_t length;
    Needs needs;
    void (CRemoteDispatcher::*handler)(const uint8_t*, size_t);
};

using D = CRemoteDispatcher;
// command, length rule, length, condition, handler
const D::CommandRow CRemoteDispatcher::kCommandTable[11] = {
    {remote::kShowWindow, Length::Exact, 4, Needs::Nothing, &D::DoShow},
    {remote::kEnableWindow, Length::Exact, 4, Needs::Nothing, &D::DoEnable},
    {remote::kSwitchMode, Length::Exact, 2, Needs::Nothing, &D::DoSwitchMode},
    {remote::kStreaming, Length::Exact, 4, Needs::Nothing, &D::DoStreaming},
    {remote::kGetSummary, Length::Any, 0, Needs::Model, &D::DoSummary},
    {remote::kSetParameter, Length::Exact, 8, Needs::Model, &D::DoParameter},
    {remote::kSetRunState, Length::Exact, 2, Needs::Model, &D::DoRunState},
    {remote::kGetSetup, Length::Any, 0, Needs::Model, &D::DoGetSetup},
    {remote::kLoadSetup, Length::AnySetup, 0, Needs::Model, &D::DoLoadSetup},
    {remote::kExit, Length::Exact, 4, Needs::Nothing, &D::DoExit},
    {remote::kGetVersion, Length::Any, 0, Needs::Nothing, &D::DoVersion},
};

namespace
{

// For example, kSetParameter with 8 bytes passes and with 7 fails, so the command is ignored.
bool LengthFits(const D::CommandRow& row, size_t length)
{
    switch (row.lengthRule) {
    case Length::Exact:
        return length == row.length;
    case Length::AnySetup:
        // Only the three record sizes the model writes; anything else could be read past its end.
        return length == remote::kSetupSizeBare || length == remote::kSetupSizeWithAScan ||
               length == remote::kSetupSizeWithComment;
    case Length::Any:
        return true;
    }
    return false;
}

} // namespace

CRemoteDispatcher::~CRemoteDispatcher()
{
    // m_state may by now hold another connection, which must not be cleared.
    if (m_connection && m_state.Connection() == m_connection)
        m_state.SetConnection(nullptr);
}

// The flags describe only what this connection did, so they start false. The mode is reported at
// once so the new peer knows which page is shown.
void CRemoteDispatcher::OnRemoteAccept(IRemoteConnection& connection)
{
    m_connection = &connection;
    m_state.SetConnection(&connection);
    m_peerHid = false;
    m_peerDisabled = false;
    ReportModeToRemote();
}

void CRemoteDispatcher::OnRemoteSessionState(int state)
{
    // Only state 3 is treated as the end of the session; every other state is ignored.
    if (state != 3)
        return;
    m_state.SetAScanStreaming(false);
    // The window is enabled or shown again only if this peer disabled or hid it and it is still
    // that way.
    if (m_peerDisabled && !m_host.IsWindowEnabled())
        m_host.EnableWindow(true);
    if (m_peerHid && !m_host.IsWindowShown())
        m_host.ShowWindow(true);
    m_peerHid = false;
    m_peerDisabled = false;
    if (m_state.Connection() == m_connection)
        m_state.SetConnection(nullptr);
    m_connection = nullptr;
}

void CRemoteDispatcher::Detach()
{
    m_state.SetAScanStreaming(false);
    if (m_state.Connection() == m_connection)
        m_state.SetConnection(nullptr);
    m_connection = nullptr;
    m_peerHid = false;
    m_peerDisabled = false;
}

void CRemoteDispatcher::OnRemoteCommand(uint32_t command, const uint8_t* payload, size_t length)
{
    // The first row with the command wins. An unknown command, a wrong length or a missing model
    // drops the command with no reply.
    for (const CommandRow& row : kCommandTable) {
        if (row.command != command)
            continue;
        if (!LengthFits(row, length))
            return;
        if (row.needs == Needs::Model && !m_host.HasModel())
            return;
        (this->*row.handler)(payload, length);
        return;
    }
}

void CRemoteDispatcher::Queue(uint32_t command, size_t length, const uint8_t* payload)
{
    if (m_connection)
        m_connection->QueueMessage(command, length, payload);
}

void CRemoteDispatcher::ReportModeToRemote()
{
    if (!m_connection)
        return;
    std::array<uint8_t, 2> code;
    remote::WriteU16(code.data(), uint16_t(m_host.RemoteModeCode()));
    Queue(remote::kModeReport, code.size(), code.data());
}

void CRemoteDispatcher::ParameterChanged(int parameterNumber, float value)
{
    if (!m_connection)
        return;
    // A parameter with no remote code is not reported.
    const auto code = remote::CodeForParameter(parameterNumber);
    if (!code)
        return;
    // The buffer is zero-filled, so the bytes between the 16-bit code and the float at offset 4 go
    // out as zero.
    std::array<uint8_t, remote::kParameterSize> record{};
    remote::WriteU16(record.data(), uint16_t(*code));
    remote::WriteF32(record.data() + 4, value);
    Queue(remote::kParameterReport, record.size(), record.data());
}

void CRemoteDispatcher::DoShow(const uint8_t* payload, size_t)
{
    // Any nonzero 32-bit value means show. m_peerHid changes only when the window really changes,
    // so the session end undoes only what this peer did.
    const bool show = le::ReadU32(payload) != 0;
    if (m_host.IsWindowShown() == show)
        return;
    m_host.ShowWindow(show);
    m_peerHid = !show;
}

void CRemoteDispatcher::DoEnable(const uint8_t* payload, size_t)
{
    const bool enable = le::ReadU32(payload) != 0;
    if (m_host.IsWindowEnabled() == enable)
        return;
    m_host.EnableWindow(enable);
    m_peerDisabled = !enable;
}

void CRemoteDispatcher::DoSwitchMode(const uint8_t* payload, size_t)
{
    // The value is read as signed, so 0xFFFF becomes -1, which RemoteSwitchMode refuses like any
    // code outside 0..5.
    m_host.RemoteSwitchMode(int16_t(le::ReadU16(payload)));
}

void CRemoteDispatcher::DoStreaming(const uint8_t* payload, size_t)
{
    m_state.SetAScanStreaming(le::ReadU32(payload) != 0);
}

void CRemoteDispatcher::DoSummary(const uint8_t*, size_t)
{
    const std::vector<uint8_t> summary = m_host.GetSettingsSummary();
    Queue(remote::kSettingsSummary, summary.size(), summary.data());
}

void CRemoteDispatcher::DoParameter(const uint8_t* payload, size_t)
{
    ApplyRemoteParameter(payload);
}

void CRemoteDispatcher::DoRunState(const uint8_t* payload, size_t)
{
    ApplyRemoteRunState(le::ReadU16(payload));
}

void CRemoteDispatcher::DoGetSetup(const uint8_t*, size_t)
{
    SendRemoteSettingsBlob();
}

void CRemoteDispatcher::DoLoadSetup(const uint8_t* payload, size_t length)
{
    LoadRemoteSettingsBlob(length, payload);
}

void CRemoteDispatcher::DoExit(const uint8_t* payload, size_t)
{
    m_host.RequestExit(le::ReadU32(payload));
}

void CRemoteDispatcher::DoVersion(const uint8_t*, size_t)
{
    std::array<uint8_t, 4> version;
    remote::WriteU32(version.data(), remote::kProgramVersion);
    Queue(remote::kVersion, version.size(), version.data());
}

void CRemoteDispatcher::ApplyRemoteParameter(const uint8_t* payload)
{
    // The code is read as signed 16-bit. An unknown code is ignored, and ConditionValue can refuse
    // the value for the model's family, in which case nothing is set.
    const remote::ParameterCode* row = remote::FindByCode(int16_t(le::ReadU16(payload)));
    if (!row)
        return;
    const auto value = remote::ConditionValue(*row, m_host.ModelFamily(), le::ReadF32(payload + 4));
    if (!value)
        return;
    m_host.SetValue(row->parameter, *value);
}

void CRemoteDispatcher::ApplyRemoteRunState(uint16_t requested)
{
    // A number that names no mode is ignored.
    const std::optional<AScanMode> mode = AScanModeFromNumber(requested);
    if (!mode)
        return;
    const AScanMode current = m_host.GetAScanMode();
    // Allowed changes: to Live from any other mode; to Frozen only from Live; to PeakHold only
    // from Frozen or Held, in flaw detection, outside RF display; to Held only from PeakHold. For
    // example, PeakHold to Frozen is refused.
    bool allowed = false;
    switch (*mode) {
    case AScanMode::Live:
        allowed = current != AScanMode::Live;
        break;
    case AScanMode::Frozen:
        allowed = current == AScanMode::Live;
        break;
    case AScanMode::PeakHold: // flaw detection outside RF, from a held trace
        allowed = m_host.ModelFamily() == MeasuringFamily::FlawDetection &&
                  DisplayModeFromNumber(torvo::RoundHalfAway(m_host.GetValue(ParamId::Display))) !=
                      DisplayMode::Rf &&
                  (current == AScanMode::Frozen || current == AScanMode::Held);
        break;
    case AScanMode::Held:
        allowed = current == AScanMode::PeakHold;
        break;
    }
    if (allowed)
        m_host.SetAScanMode(*mode);
}

void CRemoteDispatcher::SendRemoteSettingsBlob()
{
    // The record is built before every value is pushed to the device, and is sent after the push.
    const std::vector<uint8_t> record = m_host.BuildSetupRecord();
    m_host.PushAllToDevice();
    Queue(remote::kSetupRecord, record.size(), record.data());
}

void CRemoteDispatcher::LoadRemoteSettingsBlob(size_t length, const uint8_t* record)
{
    m_host.SetAlarmOutputsOff();
    // The third argument is true for records of at least kSetupSizeWithAScan bytes.
    // NotifySettingsLoaded runs whether or not the record was refused. A refusal gets an empty
    // kSetupRefused reply; otherwise the new summary is sent.
    const int refused = m_host.ApplySetupRecord(record, length, length >= remote::kSetupSizeWithAScan);
    m_host.NotifySettingsLoaded();
    if (refused != 0) {
        Queue(remote::kSetupRefused, 0, nullptr);
        return;
    }
    const std::vector<uint8_t> summary = m_host.GetSettingsSummary();
    Queue(remote::kSettingsSummary, summary.size(), summary.data());
}
