#pragma once
// A fault that the simulated instrument plays on demand, from its configuration file or from a
// test through the control API.
#include <cstdint>
#include <string>

namespace torvo::sim
{

enum class SimFaultKind {
    NoReply,    // the request is carried out, the reply never comes
    ShortReply, // `value` bytes (default 1) missing from the end of the reply
    LongReply,  // `value` zero bytes (default 1) added to the reply, at most 64 in all
    Delay,      // the reply comes `value` ms late
    FailChunk,  // the `value`-th data chunk (A5/A6) after a file open gets a failure reply
    Unplug,     // the instrument is pulled out before it answers
    NotReady,   // the frame status reports no new frame
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::NoReply;
    int command = -1;   // request byte 0 it applies to, -1 every command
    int sub = -1;       // for command 0xA0: request byte 2, -1 every sub-command
    uint32_t after = 0; // matching exchanges that pass untouched first
    uint32_t count = 1; // matching exchanges it hits, 0 = all from then on
    uint32_t value = 0; // bytes, milliseconds or chunk number, by kind

    // Bookkeeping of the instrument.
    uint32_t seen = 0;
    uint32_t hits = 0;
};

// "noreply", "short", "long", "delay", "chunk", "unplug", "notready"; false for anything else.
bool ParseSimFaultKind(const std::string& word, SimFaultKind* kind);

} // namespace torvo::sim
