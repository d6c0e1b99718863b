#pragma once
// The main window's page manager: which page is shown, and what building, saving and dropping of
// the set-up model and what closing of the instrument each change of page needs. Pages ask for the
// next page with WM_SWITCH_PAGE (the exit they leave by); the main window hands every such
// request here.
#include "link/IControlBits.h"
#include "link/IFileService.h"
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "shell/IInstrumentAccess.h"
#include "shell/IModelStore.h"
#include "shell/PageExit.h"
#include "shell/PageMode.h"
#include "torvo/AppSettings.h"
#include "torvo/IPageHost.h"
#include "torvo/IRemotePeer.h"
#include "torvo/KeptForInstrument.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The instrument as the page manager uses it: the link itself to find, open and close it and to
// read its identity, the file service for the family set-ups and the unit setting, and the register
// writer for the thickness screens' TOF mode. The roles are none without a link.
struct PageManagerInstrument {
    IInstrumentAccess& link;
    IFileService* files = nullptr;
    IControlBits* controlBits = nullptr;
};

class CPageManager
{
  public:
    CPageManager(IPageHost& host, const PageManagerInstrument& instrument, IModelStore& model,
                 AppSettings& flags);

    // The remote connection to report to; none until the remote server sets one.
    void SetRemotePeer(IRemotePeer* peer) { m_remote = peer; }

    // Shows the start page (the main window's initialisation).
    void Start();

    // WM_SWITCH_PAGE: the page shown is left by `exit`. An exit of another page is a late request
    // (from a page already gone) and ignored.
    void OnSwitchPage(PageExit exit);
    // WM_BACK_TO_MENU from the page with `serial`; a page that has since gone is not heard.
    void OnBackToMenu(uint32_t serial);
    // The close box: leaves the shown page cleanly; the main window then closes. Without the
    // operator (a signal, the remote peer) nothing is shown that would wait for an answer.
    void OnCloseCommand(bool operatorPresent = true);
    // WM_REMOTE_EXIT: leaves the shown page cleanly and ends the main window with result 2.
    void OnRemoteExit();
    // Remote mode switch to RemoteModeCode `code` (0..5); other codes are refused.
    void RemoteSwitchMode(int code);
    void ReportModeToRemote();

    void LoadModeSettings(const std::string& file, MeasuringFamily family);
    UnitSystem ReadUnits();

    int PageMode() const { return m_pageMode; }
    uint32_t PageSerial() const { return m_serial; }
    const PageFields& Fields() const { return m_fields; }
    bool Ended() const { return m_ended; }

    // The RemoteModeCode of the page shown, as reported to the remote peer.
    int RemoteModeCode() const;

    // Family set-up files on the instrument.
    static const char* FamilyFile(MeasuringFamily family);

    struct Step;

    // Whether a set-up of `family` waits for its instrument to come back.
    bool HasKeptSetup(MeasuringFamily family) const { return m_kept.Has(family); }

    // The folder where a set-up still waiting for its instrument at the end is kept until the
    // next run, and the set-ups kept there by an earlier run are taken up. Empty: none is kept
    // beyond the run.
    void SetKeptSetupFolder(const std::string& folder) { m_kept.SetFolder(folder); }
    // What is kept for the instrument: the screens' set-ups and the loggers' cursors.
    KeptForInstrument& Kept() { return m_kept; }

  private:
    // Keeps the set-up of the screen shown when its instrument was lost: true when it was kept,
    // false when it could not be (another holds its place for good), none when there was none.
    std::optional<bool> KeepSetup();
    // At the end: the kept set-ups go to their instrument if it is back, or stay on the PC, which
    // the operator is told when present.
    void StoreKeptSetups(bool operatorPresent);
    // At the end: a write that the link left decided is finished on the instrument, if it is there.
    void FinishDecidedWrites();
    // The family file as the instrument holds it (empty when absent); none when the instrument did
    // not give it, asked twice.
    std::optional<std::vector<uint8_t>> ReadFamilyFile(const std::string& file);
    // The whole file; false when it could not be read (an absent file reads as empty).
    bool ReadFile(const std::string& file, std::vector<uint8_t>& data);
    // True when the instrument now holds `data` whole as `file`.
    bool ReplaceFile(const std::string& file, const std::vector<uint8_t>& data);
    // Why the last ReplaceFile gave false.
    WriteFailure LastFailure() const;
    void SetTofMode(bool on);
    void Run(const Step* steps);
    void RunStep(const Step& step);
    void Destroy();
    void Create(int pageMode);
    void Save(MeasuringFamily family);
    void Drop();
    void EnterFlaw(bool report);
    void EnterFamily(MeasuringFamily family, int stage, bool report);
    void LeaveToFamilyMenu(MeasuringFamily family);
    void LeavePage();
    int CurrentCodeForSwitch() const;

    IPageHost& m_host;
    // The family set-up just loaded was damaged; the next page created says so.
    bool m_setupDamaged = false;
    bool m_setupUnreadNotice = false;
    // The set-up of the screen just left did not reach the instrument and is kept; the next page
    // created says so.
    std::optional<WriteFailure> m_unstoredNotice;
    // The family file could not be read when the screen began: the screen runs on the defaults, and
    // neither its leaving nor a kept set-up replaces what the instrument holds with them.
    bool m_familyUnread = false;
    IInstrumentAccess& m_instrument;
    IFileService* m_files;
    IControlBits* m_controlBits;
    IModelStore& m_model;
    AppSettings& m_flags;
    IRemotePeer* m_remote = nullptr;
    int m_pageMode = PageNone;
    PageFields m_fields;
    uint32_t m_serial = 0;
    bool m_pageShown = false;
    bool m_ended = false;
    // What the last family set-up was loaded from, and the set-ups waiting for their instrument.
    // A kept set-up that a page loaded stays kept until the page's set-up is stored
    // (`m_entryHoldsKept`): a page left without storing must not lose it.
    std::optional<KeptForInstrument::Setup> m_entry;
    bool m_entryHoldsKept = false;
    // The set-up of the screen just left is neither on the instrument nor kept; the next page
    // created says so.
    std::optional<NotKeptBlock> m_notKeptNotice;
    KeptForInstrument m_kept;
};
