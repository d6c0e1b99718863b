#pragma once
// The write that protects what a file on the instrument held. The instrument can neither rename
// nor shorten a file, so the content goes first to a staging file and then a small journal names
// the target: only then is the target rewritten, and the journal and staging file are removed
// after. An interruption before the journal is whole leaves the old file untouched; one after it
// is finished from the staging copy by the next look at the journal (at the link's opening, or
// before the next file is touched).
// A new file that replaces nothing needs no staging copy: a journal that names it as new is
// written first, then the file itself, and a file such a journal names that is not whole is
// removed by the next look, so a cut never leaves half a file under its name.
// A new file may carry a file that follows from it (a new record and its list): the follower's
// content goes to the staging file first, and one journal names both, so the next look lists a
// record that arrived whole and leaves the list as it was for one that did not.
#include "link/FileRequests.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class JournaledWrite
{
  public:
    // The files of the journal.
    static constexpr const char* kJournalFile = "TWRITE.JNL";
    static constexpr const char* kStagingFile = "TWRITE.NEW";

    // What a look at the journal may do: finish or roll back the write it names, or, for a browser
    // that writes nothing, only keep off the file that write names until the writing program has
    // finished it.
    enum class Mode { Finish, LookOnly };

    JournaledWrite(FileRequests& requests, Mode mode) : m_requests(requests), m_mode(mode) {}

    // Told the target of every write finished from its staging copy after an interruption.
    void OnFinished(std::function<void(const std::string&)> finished) { m_finished = std::move(finished); }
    // Told the target of every new file removed as cut short by a look after an interruption.
    void OnRolledBack(std::function<void(const std::string&)> rolledBack)
    {
        m_rolledBack = std::move(rolledBack);
    }

    enum class Outcome {
        Written, // the target holds the new content whole
        Failed,  // the old content stays, or the new one follows at the next look
        Refused, // as Failed; the instrument refused a chunk of the copy: it has no room for it
        Decided, // the journal naming the new content is whole: the next look finishes the target
        Unknown, // a new file cut off after its last chunk went out, and the instrument gone: the
                 // next look keeps it (with its follower) when it arrived whole, else removes it
    };
    // A file written along with a new one, once the new one is whole.
    struct Follower {
        std::string name;
        std::vector<uint8_t> bytes;
        bool carried = false; // set by Write: it went along with the new file
    };
    // One protected write of the whole file. `mayBeNew`: the file is written directly when it
    // holds nothing yet (a look at it costs one exchange more when it does); `follower` then goes
    // along in the same decided step.
    Outcome Write(std::string_view name, const uint8_t* data, int32_t size, bool mayBeNew = false,
                  Follower* follower = nullptr);
    // Finishes a write of `name` that Write left Decided: Written once the target is whole,
    // Decided while it cannot be finished yet, Failed when the journal no longer names it.
    Outcome Finish(std::string_view name);
    // The target of a write left Decided, kept also while the link is closed, until a look at the
    // journal finds it finished; empty when none waits.
    const std::string& DecidedTarget() const { return m_decided; }

    // Whether `name` (empty: any file) may be read or changed now. A write left half done is
    // finished first, so that nothing reads a half-written file and nothing deleted or written now
    // is overwritten by a finish that comes later; false while that write is still pending (the
    // instrument did not answer), and the caller then fails as on a failed link.
    bool Settled(std::string_view name);
    // The link opened: a write an earlier connection left half done is finished (or looked at).
    void Opened();
    // The link closed: nothing is known of the journal or the staging file any more.
    void Forget()
    {
        m_state = {};
        m_stagingClear = false;
    }

    // The journal that names `name` as the target of a write of `data` (`fresh`: a new file
    // written directly, with no staging copy).
    static std::vector<uint8_t> JournalOf(std::string_view name, const uint8_t* data, int32_t size,
                                          bool fresh = false);
    // The journal of a new file `name` with `follower` (content in the staging file) going along.
    static std::vector<uint8_t> JournalOf(std::string_view name, const uint8_t* data, int32_t size,
                                          const Follower& follower);

  private:
    // What is known of the journal. Pending: a whole journal names `target` but its write cannot be
    // finished yet (or, looked at only, is not ours to finish); every other file is whole then. An
    // empty target keeps nothing off.
    struct State {
        enum class Kind { Unknown, Clear, Pending } kind = Kind::Unknown;
        std::string target;
        std::string follower = {}; // kept off as well while pending
    };
    // Reads and judges the journal once, and in Finish mode finishes or rolls back its write.
    // `finished` gets the target of a write finished here.
    State Recover(std::string* finished);
    // Recover in Finish mode, kept as what is known of the journal.
    void Look(std::string* finished);
    bool Clears();
    Outcome WriteNew(std::string_view name, const uint8_t* data, int32_t size, Follower* follower);
    Outcome Failure() const;
    // What an interrupted write of `name` came to, once the journal was looked at again.
    Outcome AfterCut(std::string_view name, const std::string& finished, Outcome otherwise);
    void Told(const std::string& finished);

    FileRequests& m_requests;
    Mode m_mode;
    State m_state;
    // The staging file is known to hold nothing (it was removed, or found empty): it is created
    // without a look at its size first.
    bool m_stagingClear = false;
    // The last look read the journal as empty (or absent: the two read the same).
    bool m_journalReadEmpty = false;
    std::string m_decided;
    std::function<void(const std::string&)> m_finished;
    std::function<void(const std::string&)> m_rolledBack;
    // The new file the last look removed as cut short; told only by a look no write of its own made.
    std::string m_removed;
};
