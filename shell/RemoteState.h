#pragma once
// The state of the remote control, for the pages that stream to the peer and the code that must
// not be interrupted by it. The program keeps one in its context; it is touched from the program's
// one thread only.
#include <cstddef>
#include <cstdint>

// The open remote connection as its users see it.
class IRemoteConnection
{
  public:
    virtual ~IRemoteConnection() = default;
    virtual void QueueMessage(uint32_t command, size_t length, const uint8_t* payload) = 0;
};

namespace remote
{

class RemoteState;

// Remote commands wait while a hold exists: long instrument transfers that pump events and modal
// dialogs take one, so that no command re-enters the instrument link or removes the page whose
// code is still running.
class CommandHold
{
  public:
    explicit CommandHold(RemoteState& state);
    ~CommandHold();
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

  private:
    RemoteState& m_state;
};

// The program's one remote-control state: the open connection, whether the peer asked for A-scan
// frames, and the holds that keep its commands waiting.
class RemoteState
{
  public:
    RemoteState() = default;
    RemoteState(const RemoteState&) = delete;
    RemoteState& operator=(const RemoteState&) = delete;

    // The connection while a peer is connected; none otherwise.
    IRemoteConnection* Connection() const { return m_connection; }
    void SetConnection(IRemoteConnection* connection) { m_connection = connection; }

    // The peer asked for A-scan frames (off at start and when the peer leaves).
    bool AScanStreaming() const { return m_streaming; }
    void SetAScanStreaming(bool on) { m_streaming = on; }

    // Queues one A-scan frame (remote::kAScanFrameSize bytes) when a peer is connected and has asked for
    // them.
    void StreamAScanFrame(const uint8_t* frame, size_t size);
    // Queues the settings summary (remote::kSummarySize bytes) when a peer is connected (after a set-up was
    // loaded).
    void SendSettingsSummary(const uint8_t* summary, size_t size);

    bool CommandsHeld() const { return m_holds > 0; }

  private:
    friend class CommandHold;

    IRemoteConnection* m_connection = nullptr;
    bool m_streaming = false;
    int m_holds = 0;
};

} // namespace remote
