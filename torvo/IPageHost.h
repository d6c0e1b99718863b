#pragma once
// What the page manager asks of the main window: page windows, the end of the modal run, the
// mirror peer's leave notice and the wait cursor.
#include "link/IFileService.h"
#include "link/MeasuringFamily.h"
#include "shell/PageMode.h"

#include <cstdint>
#include <string>
#include <vector>

// Why a kept set-up no longer waits for its instrument and was set aside on the PC.
enum class KeptSetAside : uint8_t {
    InstrumentChanged, // its instrument now holds another set-up: storing it would undo that one
    EarlierVersion,    // kept by an earlier Torvo that did not note the instrument's model
    Replaced,          // a set-up kept for another instrument took its place
    Superseded,        // its instrument holds a set-up of its own since, and this PC stored a newer one there
};

// A screen's set-up that could not be kept on the PC: the file that holds its place, what that file
// is, and why it could not be set aside.
struct NotKeptBlock {
    enum class Holds : uint8_t {
        KeptForAnother, // a set-up kept for another instrument
        KeptEarlier,    // a set-up kept for an instrument of this identity over a family file this one
                        // does not hold (another of its kind, or this one before it stored its own)
        Unreadable,     // a file this program cannot read (a later version's, or damaged)
    };
    Holds holds = Holds::KeptForAnother;
    std::string file;
    std::string error;
};

// What a kept thing is: a screen's set-up, or a data logger's cursor.
enum class KeptKind : uint8_t { Setup, LoggerCursor };

// A set-up (or logger cursor) kept on the PC and the instrument it waits for.
struct KeptSetupNote {
    MeasuringFamily family = MeasuringFamily::FlawDetection; // for a cursor, its logger's family
    int model = 0;
    int firmware = 0;
    int64_t keptAt = 0; // seconds since 1970 (UTC); 0 when not known
    bool onPc = true;   // in a file on the PC; else in this run's memory only (no folder)
    KeptKind what = KeptKind::Setup;
};

class IPageHost
{
  public:
    virtual ~IPageHost() = default;
    // Destroys the shown page's window; nothing when none is shown.
    virtual void DestroyCurrentPage() = 0;
    // Frees a destroyed page's window now rather than from the event loop. Only for callers that
    // know no code of that page is running (a remote command), so that a burst of page changes
    // never holds more than one page.
    virtual void FreeDestroyedPage() {}
    // Creates and shows the window of `pageMode`. `serial` identifies this page's life: a page posts
    // it with WM_BACK_TO_MENU so that a late message from a page that has gone is recognised.
    virtual void CreatePage(int pageMode, const PageFields& fields, uint32_t serial) = 0;
    // Ends the main window's modal run with `result`.
    virtual void EndMainWindow(int result) = 0;
    // Tells a subscribed mirror peer window that the main window leaves its page or closes.
    virtual void SendLeaveNotice() = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    virtual void RestoreIfMinimised() = 0;
    // Tells the operator that the family set-up stored on the instrument could not be read and
    // the defaults are in use (a notice that needs no answer).
    virtual void TellStoredSetupDamaged() {}
    // Tells the operator that the instrument did not hand over the family set-up: the screen runs
    // on the defaults, and leaving it stores nothing over the set-up the instrument keeps.
    virtual void TellStoredSetupUnread() {}
    // Tells the operator on the start page that the instrument was lost; `setupKept` when the
    // set-up of the screen that was left waits for the instrument to come back.
    virtual void TellInstrumentLost(bool setupKept) { (void)setupKept; }
    // Tells the operator that the set-up of the screen just left did not reach the instrument
    // (`why`); `keptOnPc` when it is kept for it on the PC, as for a lost instrument, else it lasts
    // only as long as this run (no folder to keep it in). A notice that needs no answer.
    virtual void TellSetupNotStored(WriteFailure why, bool keptOnPc)
    {
        (void)why;
        (void)keptOnPc;
    }
    // Asks the operator whether `kept`, a set-up or logger cursor kept for an instrument of the kind
    // connected now, goes to this one: the PC cannot tell two instruments of one kind apart when both
    // hold the same family file (or none), or the same reading in a logger's cell. True: use it here;
    // false: it stays kept for its own instrument.
    virtual bool AskUseKept(const KeptSetupNote& kept)
    {
        (void)kept;
        return false;
    }
    // Asks the operator whether the instrument connected, on which this PC just stored a newer set-up,
    // is the one `kept` was kept for: then the kept set-up is older than what it holds now and is set
    // aside. True: set it aside; false: it stays kept for its own instrument.
    virtual bool AskKeptSetupIsOlder(const KeptSetupNote& kept)
    {
        (void)kept;
        return false;
    }
    // Tells the operator, as the program ends, that the set-ups `dropped` are neither on their
    // instrument nor kept on the PC (there is no folder for them): a box the operator closes.
    virtual void TellKeptSetupsDropped(const std::vector<KeptSetupNote>& dropped) { (void)dropped; }
    // Tells the operator that the set-up of the screen just left is neither on the instrument nor
    // kept for it: `block` holds its place and could not be set aside (a notice that needs no
    // answer).
    virtual void TellSetupNotKept(const NotKeptBlock& block) { (void)block; }
    // Tells the operator, once, that a write an earlier connection left half done was not completed
    // because the instrument wrote `kept` since, and that the instrument's file was kept (a notice
    // that needs no answer); `removed`: the instrument deleted `kept` since, and it stays deleted
    // (a notice that stays until the operator acknowledges it: the PC's write is not stored).
    virtual void TellWriteLeftUndone(const std::string& target, const std::string& kept, bool removed)
    {
        (void)target;
        (void)kept;
        (void)removed;
    }
    // Tells the operator, as the program ends, that the set-ups `kept` wait for their instruments
    // on the PC, in `folder`, until each is connected again (a box the operator closes).
    virtual void TellSetupKeptOnPc(const std::string& folder, const std::vector<KeptSetupNote>& kept)
    {
        (void)folder;
        (void)kept;
    }
    // Tells the operator, once, that a kept set-up will not be stored on any instrument and lies
    // in `folder` instead; `atEnd` as the program ends (a box the operator closes), else a box
    // that holds nothing up.
    virtual void TellKeptSetupSetAside(KeptSetAside why, const std::string& folder, bool atEnd)
    {
        (void)why;
        (void)folder;
        (void)atEnd;
    }
};
