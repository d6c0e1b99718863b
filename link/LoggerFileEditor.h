#pragma once
// The data logger's in-place edits on the instrument: a record appended to or patched into a
// logger file, and a logger file created afresh by the format. The logger files are far too large
// for the protected whole-file write; each edit is laid out so that a cut leaves the logger sound
// (an appended record is reachable only once its index entry is patched).
#include "link/FileRequests.h"
#include "link/JournaledWrite.h"

#include <cstdint>
#include <functional>
#include <string_view>

class LoggerFileEditor
{
  public:
    LoggerFileEditor(FileRequests& requests, JournaledWrite& journal)
        : m_requests(requests), m_journal(journal)
    {
    }

    // Opens `name` for in-place writes: its size, -1 when it cannot be opened.
    int32_t Open(std::string_view name);
    // Writes `count` bytes at `offset` of the open file (at its size: appends). 1 when the seek and
    // every chunk were answered, else 0.
    int WriteAt(int32_t offset, const uint8_t* data, int32_t count);
    // Closes the open file; the reply's result.
    int Close();
    // The instrument copies `data` over `name` at `offset` (through its scratch file); at the file's
    // size the copy appends, whole or not at all. 1 when the copy was answered, else 0.
    int Patch(std::string_view name, int32_t offset, const uint8_t* data, int32_t size);
    // Whether the last Patch that failed was refused by the instrument (a chunk of the scratch file
    // or the copy itself answered with the command byte alone, and the file does not hold it)
    // rather than left unanswered or cut short on the way.
    bool LastPatchRefused() const { return m_patchRefused; }
    // Whether the instrument answers now, after a failure (see InstrumentTransport::CheckInstrument).
    bool InstrumentAnswers() { return m_requests.Transport().CheckInstrument(); }
    // Creates `name` afresh holding `head` and then `zeroBytes` zero bytes, chunk by chunk;
    // `afterChunk` is told the zero bytes written so far after each chunk of them. True when
    // everything was answered; `zerosWritten` gets the zero bytes that arrived.
    bool Create(std::string_view name, const uint8_t* head, int32_t headSize, int64_t zeroBytes,
                const std::function<void(int64_t)>& afterChunk, int64_t& zerosWritten);

  private:
    FileRequests& m_requests;
    JournaledWrite& m_journal;
    bool m_open = false;
    int32_t m_size = 0;
    bool m_patchRefused = false;
};
