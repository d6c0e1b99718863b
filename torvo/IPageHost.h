#pragma once
// What the page manager asks of the main window: page windows, the end of the modal run, the
// mirror peer's leave notice and the wait cursor.
#include "link/IFileService.h"
#include "shell/PageMode.h"

#include <cstdint>
#include <string>

// Why a kept set-up no longer waits for its instrument and was set aside on the PC.
enum class KeptSetAside : uint8_t {
    InstrumentChanged, // its instrument now holds another set-up: storing it would undo that one
    EarlierVersion,    // kept by an earlier Torvo that did not note the instrument's model
    Replaced,          // a set-up kept for another instrument took its place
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
    // (`why`) and is kept for it, as for a lost instrument (a notice that needs no answer).
    virtual void TellSetupNotStored(WriteFailure why) { (void)why; }
    // Tells the operator that the set-up of the screen just left is neither on the instrument nor
    // kept for it: a set-up kept for another instrument holds its place and could not be set aside
    // (a notice that needs no answer).
    virtual void TellSetupNotKept() {}
    // Tells the operator, once, that a write an earlier connection left half done was not completed
    // because the instrument wrote `kept` since, and that the instrument's file was kept (a notice
    // that needs no answer).
    virtual void TellWriteLeftUndone(const std::string& target, const std::string& kept)
    {
        (void)target;
        (void)kept;
    }
    // Tells the operator, as the program ends, that a set-up waiting for its instrument stays on
    // the PC, in `folder`, until that instrument is connected again (a box the operator closes).
    virtual void TellSetupKeptOnPc(const std::string& folder) { (void)folder; }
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
