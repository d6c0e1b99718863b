#pragma once
// The measuring screens' family set-ups on the instrument: loaded into the model as a screen
// begins, stored from it as the screen ends, and kept for the instrument when it did not take
// them; what went wrong is told on the next page. At the end, what waits goes to the instrument if
// it is back. The page manager decides when; this decides what is read and written.
#include "link/IFileService.h"
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "shell/IInstrumentAccess.h"
#include "shell/IModelStore.h"
#include "torvo/IPageHost.h"
#include "torvo/KeptForInstrument.h"

#include <optional>
#include <string>
#include <vector>

class CFamilySetups
{
  public:
    // `files` reads and writes the family files; none without a link.
    CFamilySetups(IPageHost& host, IInstrumentAccess& link, IFileService* files, IModelStore& model);
    ~CFamilySetups();
    CFamilySetups(const CFamilySetups&) = delete;
    CFamilySetups& operator=(const CFamilySetups&) = delete;

    // A new model of `family`, loaded from the family file the instrument holds, or from a set-up
    // kept for this instrument, which goes to it now.
    void Load(MeasuringFamily family);
    // The model goes to the family file and is deleted; a set-up the instrument does not take is
    // kept for it.
    void Save(MeasuringFamily family);
    // The page stored the set-up it loaded, a kept one with it.
    void Stored(MeasuringFamily family);
    // The instrument was lost while the screen of `family` was shown: its set-up is kept. True when
    // it was kept, false when it could not be (another holds its place for good), none when there
    // was none.
    std::optional<bool> KeepForLostInstrument(std::optional<MeasuringFamily> family);
    // The unit setting in the instrument's Init.ini; metric when it cannot be read.
    UnitSystem ReadUnits();
    // What the last load, save or keep left to tell, told on the page just created, once.
    void TellNotices();
    // At the end: a write the link left decided is finished, and the kept set-ups go to their
    // instrument if it is back, or stay on the PC, which the operator is told when present.
    void AtEnd(bool operatorPresent);

    KeptForInstrument& Kept() { return m_kept; }
    const KeptForInstrument& Kept() const { return m_kept; }

  private:
    void FinishDecidedWrites();
    bool ReplaceFile(const std::string& file, const std::vector<uint8_t>& data);
    // Why the last ReplaceFile gave false.
    WriteFailure LastFailure() const;

    IPageHost& m_host;
    IInstrumentAccess& m_instrument;
    IFileService* m_files;
    IModelStore& m_model;
    // The family set-up just loaded was damaged, or not given; the next page created says so.
    bool m_setupDamaged = false;
    bool m_setupUnreadNotice = false;
    // The set-up of the screen just left did not reach the instrument and is kept; the next page
    // created says so.
    std::optional<WriteFailure> m_unstoredNotice;
    bool m_unstoredOnPc = true;
    // The set-up of the screen just left is neither on the instrument nor kept, and what holds its
    // place; the next page created says so.
    std::optional<NotKeptBlock> m_notKeptNotice;
    // The family file could not be read when the screen began: the screen runs on the defaults, and
    // neither its leaving nor a kept set-up replaces what the instrument holds with them.
    bool m_familyUnread = false;
    // What the last family set-up was loaded from. A kept set-up that a page loaded stays kept
    // until the page's set-up is stored (`m_entryHoldsKept`): a page left without storing must not
    // lose it.
    std::optional<KeptForInstrument::Setup> m_entry;
    bool m_entryHoldsKept = false;
    KeptForInstrument m_kept;
};
