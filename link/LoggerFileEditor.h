#pragma once
// The data logger's in-place edits on the instrument: a record appended to or patched into a
// logger file, and a logger file created afresh by the format. The logger files are far too large
// for the protected whole-file write; each edit is laid out so that a cut leaves the logger sound.
// A record patched over another is copied by the instrument whole or not at all. A record appended
// for an empty cell takes two copies (the record, then the cell's index entry), so a small journal
// naming the cell and the record's place goes to the instrument before the first: a look at it
// (before a logger file is next touched, in this connection or the next) points the cell at a
// record that arrived, or finds that none did. A cut never leaves bytes that no cell points at.
// The instrument is also used on its own between connections: once the cell points at the record,
// the journal says so (the entry's bytes are copied onto its end), so that a cell the inspector
// cleared or filled since is left as the instrument holds it, never pointed at the record again.
// The look carries an append forward or back only while the cell and the record's place hold what
// the append found or what it wrote; anything else is the instrument's, and stays.
#include "link/FileRequests.h"
#include "link/JournaledFiles.h"
#include "link/JournaledWrite.h"
#include "link/MeasuringFamily.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class LoggerFileEditor
{
  public:
    // The journal of an append.
    static constexpr const char* kAppendJournal = "DLAPP.JNL";

    // What the journal of an append names.
    struct Append {
        MeasuringFamily logger = MeasuringFamily::Thickness;
        int32_t cell = 0;
        int32_t oldEntry = 0; // the cell's index entry before
        int32_t at = 0;       // the record's place in the data file: the file's size before
        uint32_t size = 0;    // the record's size and CRC-32
        uint32_t crc = 0;
        // The journal says the cell was pointed at the record (the instrument may have changed it
        // since); a journal without it leaves open whether the entry's copy arrived.
        bool entryWritten = false;
        bool operator==(const Append&) const = default;
    };
    // The journal as written before the record's copy (`entryWritten` is not encoded: the entry's
    // bytes are copied onto its end once the cell points at the record).
    static std::vector<uint8_t> EncodeAppend(const Append& append);
    // The append `bytes` name (a journal of this or the earlier version). None for bytes that are
    // none: `misread` tells those of a journal's full length or longer that are not sealed as one
    // (a cut only makes a file shorter, so they may have been misread: they are read again, and
    // bytes that read the same twice are what the instrument holds) from those cut short.
    static std::optional<Append> DecodeAppend(const std::vector<uint8_t>& bytes, bool* misread = nullptr);

    // How a look settled an append it found (not the one it was called for): told once.
    struct Settlement {
        enum class Kind {
            Stored,    // the cell points at the record
            NotStored, // the record never arrived: the cell is as it was
            Kept,      // the instrument changed the cell or the data file since: both stay as the
                       // instrument left them, and the record is not (or no longer) in the cell
        };
        Kind kind = Kind::Stored;
        Append append;
    };
    // One listener: the file service, which tells the operator what came of the write.
    void OnSettled(std::function<void(const Settlement&)> told) { m_told = std::move(told); }

    // `finishAppends`: an append left half done is settled at the next look; a browser that
    // writes nothing leaves that to the program that writes.
    LoggerFileEditor(FileRequests& requests, JournaledWrite& journal, bool finishAppends = true)
        : m_requests(requests), m_journal(journal), m_finishAppends(finishAppends)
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

    enum class AppendOutcome {
        Stored,    // the cell points at the record
        Failed,    // nothing changed
        Refused,   // as Failed; the instrument refused the record's copy: it has no room for it
        Decided,   // the record is in the data file: the next look points the cell at it
        Unsettled, // the instrument stopped answering at the record's copy: the next look finds
                   // the cell pointing at it, or, when the copy never arrived, empty as before
    };
    // Appends `record` for the empty cell `cell` of `logger`, whose index entry holds `oldEntry`,
    // at `at`, the data file's size.
    AppendOutcome AppendRecord(MeasuringFamily logger, int32_t cell, int32_t oldEntry, int32_t at,
                               const uint8_t* record, int32_t size);
    // Settles an append left Decided or Unsettled while the instrument answers: Stored, Failed (the
    // record never arrived), or as it was.
    AppendOutcome SettleAppend();
    // Whether an append left Decided or Unsettled waits to be settled; kept also while the link is
    // closed, until a look at the journal settles it.
    bool AppendWaits() const { return m_waiting.has_value(); }
    // Whether the append that waits may come to nothing: its record's copy went unanswered, so the
    // next look stores it in its cell if it arrived whole, and removes the journal alone otherwise.
    bool AppendMayComeToNothing() const { return m_waiting == AppendOutcome::Unsettled; }
    // Whether `name` may be read or changed now: before a logger file is touched, an append left
    // half done is settled; false while it cannot be (the instrument did not answer).
    bool Settled(std::string_view name);
    // The link opened: an append an earlier connection left half done is settled.
    void Opened();
    // The link closed: nothing is known of the append journal any more.
    void Forget() { m_append = {}; }

  private:
    // What is known of the append journal: Pending, it names an append not settled yet (none:
    // one that could not be read whole).
    struct AppendState {
        enum class Kind { Unknown, Clear, Pending } kind = Kind::Unknown;
        std::optional<Append> append;
    };
    // What a look at the journal came to. Decided: the record is known to be in the data file, the
    // cell's entry is not confirmed yet; Waits: not known.
    enum class Look { Clear, Finished, RolledBack, Decided, Waits };
    // Reads the journal and settles the append it names.
    Look LookAtAppend();
    Look ReadAndSettle();
    Look Settle(const Append& append);
    // Describes the append's cell and record place as a journal's files, with what each holds now;
    // false when the instrument did not answer.
    bool LookAtPlaces(const Append& append, JournaledFiles::Look& look);
    // The index entry of `cell` in `index`; false when the instrument did not answer, and
    // `exists` false when the index has no such cell.
    bool ReadEntry(const char* index, int32_t cell, int32_t& entry, bool& exists);
    // What the record's place in the data file holds (size 0: the file ends there); none when the
    // instrument did not answer.
    std::optional<JournaledFiles::Content> RecordPlace(const char* data, const Append& append);
    // Points the cell at the record: the entry's copy, then the mark on the journal's end that it
    // arrived. False when the entry's copy was not answered.
    bool PointCell(const char* index, const Append& append);
    Look Kept(const Append& append);
    void Tell(Settlement::Kind kind, const Append& append) const;
    // The scratch file the instrument copies from, written afresh.
    bool WriteScratch(const uint8_t* data, int32_t size);
    bool RemoveJournal();
    bool CopyRefused(std::string_view name, int32_t offset, int32_t size);

    FileRequests& m_requests;
    JournaledWrite& m_journal;
    bool m_finishAppends;
    bool m_open = false;
    int32_t m_size = 0;
    bool m_patchRefused = false;
    AppendState m_append;
    std::optional<AppendOutcome> m_waiting;
    // An append being made or settled on request reports its own outcome; a look tells only of
    // those it finds.
    bool m_reporting = false;
    std::function<void(const Settlement&)> m_told;
};
