#pragma once
// Program-wide state of the remote control, for the pages that stream to the peer and the code
// that must not be interrupted by it. All of it is touched from the program's one thread.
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

// The connection while a peer is connected; none otherwise.
IRemoteConnection* Connection();
void SetConnection(IRemoteConnection* connection);

// The peer asked for A-scan frames (off at start and when the peer leaves).
bool AScanStreaming();
void SetAScanStreaming(bool on);

// Queues one 748-byte A-scan frame when a peer is connected and has asked for them.
void StreamAScanFrame(const uint8_t* frame, size_t size);
// Queues the 104-byte settings summary when a peer is connected (after a set-up was loaded).
void SendSettingsSummary(const uint8_t* summary, size_t size);

// Remote commands wait while a hold exists: long instrument transfers that pump events and modal
// dialogs take one, so that no command re-enters the instrument link or removes the page whose
// code is still running.
class CommandHold
{
  public:
    CommandHold();
    ~CommandHold();
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;
};
bool CommandsHeld();

} // namespace remote
