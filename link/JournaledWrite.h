#pragma once
// The write that protects what a file on the instrument held. The instrument can neither rename
// nor shorten a file, so the content goes first to a staging file and then a small journal names
// the target: only then is the target rewritten, and the journal and staging file are removed
// after. A new file that replaces nothing needs no staging copy: its journal is written first,
// then the file itself. A new record carries its list and its number file along: their contents
// wait in the staging copy, and one journal names all three.
// The journal names, for every file the write touches, what it held before and what it will hold
// (see JournaledFiles). The next look at it (at the link's opening, or before the next file is
// touched) carries the write forward or back only while every file holds old content, new content
// or a cut copy of this write; the instrument is used on its own between connections, and a file
// it wrote since stays as it is: the journal and staging copy go, and the owner is told.
#include "link/FileRequests.h"
#include "link/JournaledFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
    // Told, once, of a write a look left undone because a file it names holds what the instrument
    // wrote since (or the instrument removed it): the write's target, and the instrument's file.
    void OnKept(std::function<void(const KeptWrite&)> kept) { m_kept = std::move(kept); }
    // Told the target of every new file a look removed because its write was cut short.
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
        bool staged = false;  // set by Write: its new content waited in the staging copy
    };
    // One protected write of the whole file. What the file held is looked at first unless this
    // connection knows it. `mayBeNew`: a file that holds nothing yet is written directly, and
    // `followers` then go along in the same decided step (they are not written for a file that
    // replaces one). `listed`: a record whose list names it already; should it be found gone at
    // the next look, the list tells whether the instrument removed it (see JournaledFiles::Entry).
    Outcome Write(std::string_view name, const uint8_t* data, int32_t size, bool mayBeNew = false,
                  std::vector<Follower>* followers = nullptr, bool listed = false);
    // Whether `name` is known to hold exactly this content already (this connection read or wrote
    // it whole since, and no write is half done): writing it again would change nothing.
    bool Holds(std::string_view name, const uint8_t* data, int32_t size) const;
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

    // What a journal says of its write: a target replaced from the staging copy, a new file written
    // directly, or a new file with its followers' contents in the staging copy (in their order).
    enum class Kind : uint8_t { Staged = 1, Fresh = 2, Listed = 3 };
    // The journal of a write of `data` over `name`, which held `before` (a new file when empty).
    static std::vector<uint8_t> JournalOf(std::string_view name, const std::vector<uint8_t>& before,
                                          const uint8_t* data, int32_t size);
    // The journal of `kind` naming `files`, the target first.
    static std::vector<uint8_t> JournalOf(Kind kind, const std::vector<JournaledFiles::Entry>& files);

  private:
    // What is known of the journal. Pending: a whole journal names `target` but its write cannot be
    // finished yet (or, looked at only, is not ours to finish); every other file is whole then. An
    // empty target keeps nothing off.
    struct State {
        enum class Kind { Unknown, Clear, Pending } kind = Kind::Unknown;
        std::string target;
        std::vector<std::string> followers = {}; // kept off as well while pending
    };
    // What a look that settled a write did, to be told.
    struct Told {
        std::string finished;        // the target of a write finished here
        std::string removed;         // a new file cut short, removed here
        std::vector<KeptWrite> kept; // the instrument's files kept
    };
    // Reads and judges the journal once, and in Finish mode (`told` given) settles its write.
    State Recover(Told* told);
    // Recover in Finish mode, kept as what is known of the journal.
    void Look(Told& told);
    bool Clears();
    // What `name` holds, known or looked at (whole); false when the instrument did not answer.
    bool Before(std::string_view name, JournaledFiles::Content& held);
    Outcome WriteNew(std::string_view name, const uint8_t* data, int32_t size,
                     std::vector<Follower>* followers);
    Outcome Failure() const;
    // What an interrupted write of `name` came to, once the journal was looked at again.
    Outcome AfterCut(std::string_view name, const std::string& finished, Outcome otherwise);
    void Tell(const Told& told) const;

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
    std::function<void(const KeptWrite&)> m_kept;
    std::function<void(const std::string&)> m_rolledBack;
};
