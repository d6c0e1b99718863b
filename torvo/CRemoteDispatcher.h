#pragma once
// The main window's side of the remote control: what each command from the peer does, the reports
// that go back, and what happens when a peer comes and goes. Plain logic over IRemoteHost; the
// socket layer feeds it complete frames.
#include "shell/IRemoteParameterSink.h"
#include "shell/RemoteState.h"
#include "torvo/IRemoteHost.h"

#include <cstddef>
#include <cstdint>

class CRemoteDispatcher : public torvo::IRemoteParameterSink
{
  public:
    // `state`: the program's remote state, which the accepted peer becomes the connection of.
    CRemoteDispatcher(IRemoteHost& host, remote::RemoteState& state) : m_host(host), m_state(state) {}
    ~CRemoteDispatcher() override;
    CRemoteDispatcher(const CRemoteDispatcher&) = delete;
    CRemoteDispatcher& operator=(const CRemoteDispatcher&) = delete;

    // A peer was accepted: it becomes the connection and is told the mode of the page shown.
    void OnRemoteAccept(IRemoteConnection& connection);
    // The connection reported a state (3 closed, 4 error).
    void OnRemoteSessionState(int state);
    // The server goes away with the program: the connection is forgotten and the window left alone.
    void Detach();
    // One complete frame from the peer.
    void OnRemoteCommand(uint32_t command, const uint8_t* payload, size_t length);

    bool IsConnected() const { return m_connection != nullptr; }
    // Queues the mode code of the page shown (after a page change that reports).
    void ReportModeToRemote();
    // A parameter change of the model (only parameters with a remote code are reported).
    void ParameterChanged(int parameterNumber, float value) override;

    void ApplyRemoteParameter(const uint8_t* payload);
    void ApplyRemoteRunState(uint16_t requested);
    void SendRemoteSettingsBlob();
    void LoadRemoteSettingsBlob(size_t length, const uint8_t* record);

    struct CommandRow;

  private:
    void Queue(uint32_t command, size_t length, const uint8_t* payload);
    void DoShow(const uint8_t* payload, size_t length);
    void DoEnable(const uint8_t* payload, size_t length);
    void DoSwitchMode(const uint8_t* payload, size_t length);
    void DoStreaming(const uint8_t* payload, size_t length);
    void DoSummary(const uint8_t* payload, size_t length);
    void DoParameter(const uint8_t* payload, size_t length);
    void DoRunState(const uint8_t* payload, size_t length);
    void DoGetSetup(const uint8_t* payload, size_t length);
    void DoLoadSetup(const uint8_t* payload, size_t length);
    void DoExit(const uint8_t* payload, size_t length);
    void DoVersion(const uint8_t* payload, size_t length);

    static const CommandRow kCommandTable[11];

    IRemoteHost& m_host;
    remote::RemoteState& m_state;
    IRemoteConnection* m_connection = nullptr;
    // What the peer changed, to be put back when it leaves.
    bool m_peerHid = false;
    bool m_peerDisabled = false;
};
