/*
 * Routes the remote peer's commands to the host window and sends its replies. OnRemoteCommand
 * looks each command up in kCommandTable, checks the payload length and whether a model is needed,
 * then calls the row's handler. Handlers read little-endian fields and queue answers through the
 * current connection. OnRemoteAccept attaches a connection and reports the mode; state 3 and
 * Detach drop it, stop A-scan streaming and undo hiding or disabling the peer caused. The shared
 * remote connection is cleared only while it is still this dispatcher's.
 */
#include "shell/app/CRemoteDispatcher.h"

#include "shell/app/RemoteParameterCodes.h"
#include "shell/base/AppFunctions.h"
#include "shell/base/RemoteProtocol.h"

#include <array>

namespace
{

// Exact needs the row's length, AnySetup one of the three setup record sizes, and Any accepts
// every length including zero.
enum class Length { Exact, AnySetup, Any };
// Rows marked Model run only while host_.HasModel() is true.
enum class Needs { Nothing, Model };

constexpr int kParamDisplay = 11;
constexpr int kDisplayRF = 3;

} // namespace

// One row per peer command; handler is a member-function pointer, called with the payload and its
// length once the checks pass.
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
    // Reached only for a lengthRule outside the enum; such a command is refused.
    return false;
}

} // namespace

CRemoteDispatcher::~CRemoteDispatcher()
{
    // A connection set later by someone else is left alone; only this dispatcher's own is cleared.
    if (connection_ && remote::Connection() == connection_)
        remote::SetConnection(nullptr);
}

void CRemoteDispatcher::OnRemoteAccept(IRemoteConnection& connection)
{
    connection_ = &connection;
    remote::SetConnection(&connection);
    // A new peer starts with nothing hidden or disabled on its account, so its leaving restores
    // only what it changed itself.
    peerHid_ = false;
    peerDisabled_ = false;
    ReportModeToRemote();
}

void CRemoteDispatcher::OnRemoteSessionState(int state)
{
    // Every state other than 3 is ignored here.
    if (state != 3)
        return;
    remote::SetAScanStreaming(false);
    // The window is re-enabled or re-shown only if this peer disabled or hid it and it is still
    // that way, so the user's own changes stay.
    if (peerDisabled_ && !host_.IsWindowEnabled())
        host_.EnableWindow(true);
    if (peerHid_ && !host_.IsWindowShown())
        host_.ShowWindow(true);
    peerHid_ = false;
    peerDisabled_ = false;
    if (remote::Connection() == connection_)
        remote::SetConnection(nullptr);
    connection_ = nullptr;
}

void CRemoteDispatcher::Detach()
{
    remote::SetAScanStreaming(false);
    if (remote::Connection() == connection_)
        remote::SetConnection(nullptr);
    connection_ = nullptr;
    peerHid_ = false;
    peerDisabled_ = false;
}

void CRemoteDispatcher::OnRemoteCommand(uint32_t command, const uint8_t* payload, size_t length)
{
    // The first matching row decides; unknown commands, wrong lengths and model commands without a
    // model are dropped with no reply.
    for (const CommandRow& row : kCommandTable) {
        if (row.command != command)
            continue;
        if (!LengthFits(row, length))
            return;
        if (row.needs == Needs::Model && !host_.HasModel())
            return;
        (this->*row.handler)(payload, length);
        return;
    }
}

void CRemoteDispatcher::Queue(uint32_t command, size_t length, const uint8_t* payload)
{
    // Replies are dropped silently when no peer is connected.
    if (connection_)
        connection_->QueueMessage(command, length, payload);
}

void CRemoteDispatcher::ReportModeToRemote()
{
    if (!connection_)
        return;
    std::array<uint8_t, 2> code;
    // The mode goes as a 16-bit little-endian value, so kModeThicknessMeas (2) is sent as bytes 02
    // 00.
    remote::WriteU16(code.data(), uint16_t(host_.RemoteModeCode()));
    Queue(remote::kModeReport, code.size(), code.data());
}

void CRemoteDispatcher::ParameterChanged(int parameterNumber, float value)
{
    if (!connection_)
        return;
    const auto code = remote::CodeForParameter(parameterNumber);
    // Parameters without a remote code are not reported.
    if (!code)
        return;
    // Eight bytes: the code in bytes 0 to 1, bytes 2 to 3 left zero, the float in bytes 4 to 7.
    std::array<uint8_t, remote::kParameterSize> record{};
    remote::WriteU16(record.data(), uint16_t(*code));
    remote::WriteF32(record.data() + 4, value);
    Queue(remote::kParameterReport, record.size(), record.data());
}

void CRemoteDispatcher::DoShow(const uint8_t* payload, size_t)
{
    const bool show = remote::ReadU32(payload) != 0;
    // Already in the asked state: nothing changes and peerHid_ keeps its value; otherwise peerHid_
    // remembers whether this peer hid the window.
    if (host_.IsWindowShown() == show)
        return;
    host_.ShowWindow(show);
    peerHid_ = !show;
}

void CRemoteDispatcher::DoEnable(const uint8_t* payload, size_t)
{
    const bool enable = remote::ReadU32(payload) != 0;
    if (host_.IsWindowEnabled() == enable)
        return;
    host_.EnableWindow(enable);
    peerDisabled_ = !enable;
}

void CRemoteDispatcher::DoSwitchMode(const uint8_t* payload, size_t)
{
    // The 16-bit field is taken as signed, so 0xFFFF arrives as -1.
    host_.RemoteSwitchMode(int16_t(remote::ReadU16(payload)));
}

void CRemoteDispatcher::DoStreaming(const uint8_t* payload, size_t)
{
    remote::SetAScanStreaming(remote::ReadU32(payload) != 0);
}

void CRemoteDispatcher::DoSummary(const uint8_t*, size_t)
{
    // Sent at whatever size the host returns; an empty summary gives an empty message.
    const std::vector<uint8_t> summary = host_.GetSettingsSummary();
    Queue(remote::kSettingsSummary, summary.size(), summary.data());
}

void CRemoteDispatcher::DoParameter(const uint8_t* payload, size_t)
{
    ApplyRemoteParameter(payload);
}

void CRemoteDispatcher::DoRunState(const uint8_t* payload, size_t)
{
    ApplyRemoteRunState(remote::ReadU16(payload));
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
    host_.RequestExit(remote::ReadU32(payload));
}

void CRemoteDispatcher::DoVersion(const uint8_t*, size_t)
{
    std::array<uint8_t, 4> version;
    remote::WriteU32(version.data(), remote::kProgramVersion);
    Queue(remote::kVersion, version.size(), version.data());
}

void CRemoteDispatcher::ApplyRemoteParameter(const uint8_t* payload)
{
    // The Exact length of 8 guarantees both the signed code in bytes 0 to 1 and the float in bytes
    // 4 to 7 are present.
    const remote::ParameterCode* row = remote::FindByCode(int16_t(remote::ReadU16(payload)));
    if (!row)
        return;
    // ConditionValue can refuse the value for this model family, and then nothing is set.
    const auto value = remote::ConditionValue(*row, host_.ModelFamily(), remote::ReadF32(payload + 4));
    if (!value)
        return;
    host_.SetValue(row->parameter, *value);
}

// A run state is allowed only from certain current A-scan modes, so asking for the mode already in
// force does nothing; codes above 3 are ignored.
void CRemoteDispatcher::ApplyRemoteRunState(uint16_t requested)
{
    const int current = host_.GetAScanMode();
    bool allowed = false;
    switch (requested) {
    case 0: // live
        allowed = current != 0;
        break;
    case 1: // frozen
        allowed = current == 0;
        break;
    case 2: // peak hold: flaw detection outside RF, from a held trace
        allowed = host_.ModelFamily() == 0 &&
                  torvo::RoundHalfAway(host_.GetValue(kParamDisplay)) != kDisplayRF &&
                  (current == 1 || current == 3);
        break;
    case 3: // held with software gates
        allowed = current == 2;
        break;
    default:
        break;
    }
    if (allowed)
        host_.SetAScanMode(requested);
}

void CRemoteDispatcher::SendRemoteSettingsBlob()
{
    // The record is built before PushAllToDevice runs and is queued only after it returns.
    const std::vector<uint8_t> record = host_.BuildSetupRecord();
    host_.PushAllToDevice();
    Queue(remote::kSetupRecord, record.size(), record.data());
}

void CRemoteDispatcher::LoadRemoteSettingsBlob(size_t length, const uint8_t* record)
{
    // Alarm outputs go off and the host hears of the load whether or not the record is then
    // refused.
    host_.SetAlarmOutputsOff();
    // The third argument is true for any record of kSetupSizeWithAScan bytes or more.
    const int refused = host_.ApplySetupRecord(record, length, length >= remote::kSetupSizeWithAScan);
    host_.NotifySettingsLoaded();
    // A refusal gets an empty kSetupRefused message; success is answered with the new settings
    // summary.
    if (refused != 0) {
        Queue(remote::kSetupRefused, 0, nullptr);
        return;
    }
    const std::vector<uint8_t> summary = host_.GetSettingsSummary();
    Queue(remote::kSettingsSummary, summary.size(), summary.data());
}
