#pragma once
// The main window's page manager: which page is shown, and what building, saving and dropping of
// the set-up model and what closing of the instrument each change of page needs (the family
// set-ups themselves are CFamilySetups'). Pages ask for the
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
#include "torvo/FamilySetups.h"
#include "torvo/IPageHost.h"
#include "torvo/IRemotePeer.h"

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
    CPageManager(const CPageManager&) = delete;
    CPageManager& operator=(const CPageManager&) = delete;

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

    int PageMode() const { return m_pageMode; }
    uint32_t PageSerial() const { return m_serial; }
    const PageFields& Fields() const { return m_fields; }
    bool Ended() const { return m_ended; }

    // The RemoteModeCode of the page shown, as reported to the remote peer.
    int RemoteModeCode() const;

    struct Step;

    // Whether a set-up of `family` waits for its instrument to come back.
    bool HasKeptSetup(MeasuringFamily family) const { return m_setups.Kept().Has(family); }

    // The folder where a set-up still waiting for its instrument at the end is kept until the
    // next run, and the set-ups kept there by an earlier run are taken up. Empty: none is kept
    // beyond the run.
    void SetKeptSetupFolder(const std::string& folder) { m_setups.Kept().SetFolder(folder); }
    // What is kept for the instrument: the screens' set-ups and the loggers' cursors.
    KeptForInstrument& Kept() { return m_setups.Kept(); }

  private:
    void SetTofMode(bool on);
    void Run(const Step* steps);
    void RunStep(const Step& step);
    void Destroy();
    void Create(int pageMode);
    void Drop();
    void EnterFlaw(bool report);
    void EnterFamily(MeasuringFamily family, int stage, bool report);
    void LeaveToFamilyMenu(MeasuringFamily family);
    void LeavePage();
    int CurrentCodeForSwitch() const;

    IPageHost& m_host;
    IInstrumentAccess& m_instrument;
    IControlBits* m_controlBits;
    IModelStore& m_model;
    AppSettings& m_flags;
    IRemotePeer* m_remote = nullptr;
    int m_pageMode = PageNone;
    PageFields m_fields;
    uint32_t m_serial = 0;
    bool m_pageShown = false;
    bool m_ended = false;
    // The family set-ups: loaded, stored and kept for the instrument.
    CFamilySetups m_setups;
};
