#include "torvo/CPageManager.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "link/SetupRecordLayout.h"
#include "platform/LittleEndian.h"
#include "platform/NumberFormat.h"

namespace
{

enum class Op : uint8_t {
    End,
    Destroy, // destroy the asking page's window
    BeginWait,
    EndWait,
    ClassicLayout, // a: 0 or 1
    TorvoClassic,  // a: 0 or 1
    Save,          // a: family; save the model to the family's file and delete it
    Drop,          // delete the model unsaved
    Load,          // a: family; LoadModeSettings with the family's file
    Close,         // CloseDevice
    Create,        // a: page mode
    Screen,        // a: family, b: stage; set the measurement screen's fields
    FamilyMenu,    // a: 9 or 12; set the family menu's page mode
    MiscFilter,    // the miscellaneous page's filter flag from the Filter parameter
    EnterFlaw,     // enter flaw detection (standard screen or classic panel)
    EnterFamily,   // a: family, b: stage
    LeaveToMenu,   // a: family; back from a thickness or corrosion screen to its menu
    LeaveNotice,   // tell the mirror peer
    EndDialog,     // a: result
    Report,        // report the mode to the remote peer
    StoreKept,     // the set-ups kept for a lost instrument go to it, or stay on the PC
    SetupStored,   // a: family; the page stored the set-up it loaded, a kept one with it
};

} // namespace

struct CPageManager::Step {
    Op op = Op::End;
    int8_t a = 0;
    int8_t b = 0;
};

namespace
{

using Step = CPageManager::Step;
constexpr int kMaxSteps = 10;

struct Transition {
    PageExit exit;
    PageMode from; // the page the exit is taken from; asked from any other, it is a late request
    std::array<Step, kMaxSteps> steps;
};

constexpr Step S(Op op, int a = 0, int b = 0)
{
    return {op, int8_t(a), int8_t(b)};
}
constexpr Step Destroy = S(Op::Destroy);
constexpr Step Close = S(Op::Close);
constexpr Step Report = S(Op::Report);
constexpr Step Create(int page)
{
    return S(Op::Create, page);
}
// A step on the set-up of one measuring family (Save, Load, Screen, EnterFamily, LeaveToMenu).
constexpr MeasuringFamily kFlaw = MeasuringFamily::FlawDetection;
constexpr MeasuringFamily kThickness = MeasuringFamily::Thickness;
constexpr MeasuringFamily kCorrosion = MeasuringFamily::Corrosion;
constexpr Step OnFamily(Op op, MeasuringFamily family, int b = 0)
{
    return S(op, int(FamilyNumber(family)), b);
}
constexpr Step Save(MeasuringFamily family)
{
    return OnFamily(Op::Save, family);
}
constexpr Step Load(MeasuringFamily family)
{
    return OnFamily(Op::Load, family);
}

using enum PageExit;

// Every page change a page may ask for: one row per exit, in the order PageExit names them.
constexpr Transition kTransitions[] = {
    {StartToFlaw, PageStart, {S(Op::EnterFlaw)}},
    {StartToSettings, PageStart, {Destroy, Create(PageSettings)}},
    {StartClose, PageStart, {Destroy, S(Op::LeaveNotice), S(Op::StoreKept), S(Op::EndDialog, 1)}},
    {StartToThicknessMenu,
     PageStart,
     {Destroy, S(Op::FamilyMenu, PageThicknessMenu), Create(PageThicknessMenu)}},
    {StartToCorrosionMenu,
     PageStart,
     {Destroy, S(Op::FamilyMenu, PageCorrosionMenu), Create(PageCorrosionMenu)}},
    {StartToDataLogger, PageStart, {Destroy, Create(PageDataLogger)}},
    {StartToLock, PageStart, {Destroy, Create(PageLock)}},

    {SettingsToUnit, PageSettings, {Destroy, Create(PageUnit)}},
    {SettingsToLanguage, PageSettings, {Destroy, Create(PageLanguage)}},
    {SettingsToBuzzer, PageSettings, {Destroy, Create(PageBuzzer)}},
    {SettingsToSleep, PageSettings, {Destroy, Create(PageSleep)}},
    {SettingsBack, PageSettings, {Destroy, Create(PageStart)}},

    {UnitBack, PageUnit, {Destroy, Create(PageSettings)}},

    {ClassicBack,
     PageClassic,
     {Destroy, S(Op::ClassicLayout, 0), Save(kFlaw), Close, Create(PageStart), Report}},
    {ClassicToStandard,
     PageClassic,
     {S(Op::BeginWait), Destroy, S(Op::ClassicLayout, 0), S(Op::TorvoClassic, 0), Save(kFlaw), Load(kFlaw),
      OnFamily(Op::Screen, kFlaw, 0), Create(PageFlaw), S(Op::EndWait), Report}},
    {ClassicToMisc,
     PageClassic,
     {Destroy, S(Op::ClassicLayout, 0), Save(kFlaw), Close, Create(PageMisc), Report}},

    {LanguageBack, PageLanguage, {Destroy, Create(PageSettings)}},

    {FlawBack, PageFlaw, {Destroy, Save(kFlaw), Close, Create(PageStart), Report}},
    {FlawToMisc, PageFlaw, {Destroy, S(Op::MiscFilter), Save(kFlaw), Close, Create(PageMisc), Report}},
    {FlawToClassic,
     PageFlaw,
     {S(Op::BeginWait), Destroy, Save(kFlaw), S(Op::ClassicLayout, 1), S(Op::TorvoClassic, 1), Load(kFlaw),
      Create(PageClassic), S(Op::EndWait), Report}},

    // The geometry and X-value pages save or drop the model and close the instrument themselves;
    // a model they left behind is dropped here, never saved. A kept set-up they loaded stays kept
    // unless they stored it.
    {GeometryBack, PageGeometry, {Destroy, S(Op::Drop), Create(PageMisc)}},
    {GeometryStored,
     PageGeometry,
     {Destroy, OnFamily(Op::SetupStored, kFlaw), S(Op::Drop), Create(PageMisc)}},
    {XValueBack, PageXValue, {Destroy, S(Op::Drop), Create(PageMisc)}},
    {XValueStored, PageXValue, {Destroy, OnFamily(Op::SetupStored, kFlaw), S(Op::Drop), Create(PageMisc)}},

    {ThicknessMenuToCalibration, PageThicknessMenu, {OnFamily(Op::EnterFamily, kThickness, 0)}},
    {ThicknessMenuToMeasurement, PageThicknessMenu, {OnFamily(Op::EnterFamily, kThickness, 1)}},
    {ThicknessMenuBack, PageThicknessMenu, {Destroy, Create(PageStart)}},
    {ThicknessCalBack, PageThicknessCal, {OnFamily(Op::LeaveToMenu, kThickness)}},
    {ThicknessMeasBack, PageThicknessMeas, {OnFamily(Op::LeaveToMenu, kThickness)}},

    {CorrosionMenuToCalibration, PageCorrosionMenu, {OnFamily(Op::EnterFamily, kCorrosion, 0)}},
    {CorrosionMenuToMeasurement, PageCorrosionMenu, {OnFamily(Op::EnterFamily, kCorrosion, 1)}},
    {CorrosionMenuBack, PageCorrosionMenu, {Destroy, Create(PageStart)}},
    {CorrosionCalBack, PageCorrosionCal, {OnFamily(Op::LeaveToMenu, kCorrosion)}},
    {CorrosionMeasBack, PageCorrosionMeas, {OnFamily(Op::LeaveToMenu, kCorrosion)}},

    {DataLoggerBack, PageDataLogger, {Destroy, Create(PageStart)}},

    {MiscToGeometry, PageMisc, {Destroy, Load(kFlaw), Create(PageGeometry)}},
    {MiscToXValue, PageMisc, {Destroy, Load(kFlaw), Create(PageXValue)}},
    {MiscToFlaw, PageMisc, {S(Op::EnterFlaw)}},
    {MiscBack, PageMisc, {Destroy, Create(PageStart)}},
    {MiscToLink, PageMisc, {Destroy, Create(PageLink)}},
    {MiscLoggerDone, PageMisc, {Destroy, Close, Create(PageStart)}},

    {BuzzerBack, PageBuzzer, {Destroy, Create(PageSettings)}},
    {SleepBack, PageSleep, {Destroy, Create(PageSettings)}},
    {LinkBack, PageLink, {Destroy, Create(PageMisc)}},
    {LockCancelled, PageLock, {Destroy, Create(PageStart)}},
    {LockStored, PageLock, {Destroy, Create(PageStart)}},
};

// A row for every exit, each where its exit says: an exit added without its row, or a row left
// out, stops the build here rather than leaving a page that cannot be left.
constexpr bool EachExitHasItsRow()
{
    if (std::size(kTransitions) != size_t(kPageExitCount))
        return false;
    for (int e = 0; e < kPageExitCount; ++e)
        if (kTransitions[e].exit != PageExit(e))
            return false;
    return true;
}
static_assert(EachExitHasItsRow(), "kTransitions needs one row per PageExit, in PageExit's order");

// How a page is left when the program ends or the remote peer switches the mode under it: the
// same clean-up for the close box, the remote exit and the remote switch, so that none of them
// leaves a model or an open instrument behind.
enum class Cleanup : uint8_t {
    None,
    SaveFlaw,      // snapshot, save KMSEL10, close
    SaveThickness, // snapshot, save KMSEL20, time-of-flight off, close
    SaveCorrosion, // snapshot, save KMSEL30, time-of-flight off, close
    DropModel,     // geometry and X value: drop the model unsaved, close
    CloseOnly,     // pages that hold the instrument open while shown
};

// Every page's clean-up, by name. No default: a page added to PageMode without its clean-up here
// does not compile (the switch must name it, and EveryPageHasItsCleanup below calls it for each).
constexpr Cleanup CleanupOf(PageMode mode)
{
    switch (mode) {
    case PageNone:
    case PageStart:
    case PageSettings:
    case PageLanguage:
    case PageThicknessMenu:
    case PageCorrosionMenu:
    case PageMisc:
    case PageLock:
        return Cleanup::None;
    case PageUnit:
    case PageDataLogger:
    case PageBuzzer:
    case PageSleep:
    case PageLink:
        return Cleanup::CloseOnly;
    case PageClassic:
    case PageFlaw:
        return Cleanup::SaveFlaw;
    case PageGeometry:
    case PageXValue:
        return Cleanup::DropModel;
    case PageThicknessCal:
    case PageThicknessMeas:
        return Cleanup::SaveThickness;
    case PageCorrosionCal:
    case PageCorrosionMeas:
        return Cleanup::SaveCorrosion;
    }
    // Not a page; a page left out of the switch ends here too, and fails the check below.
    return Cleanup(0xFF);
}

constexpr bool EveryPageHasItsCleanup()
{
    for (int mode = 0; mode < kPageModeCount; ++mode)
        if (CleanupOf(PageMode(mode)) == Cleanup(0xFF))
            return false;
    return true;
}
static_assert(EveryPageHasItsCleanup(), "CleanupOf needs a case for every PageMode");

// The family whose set-up the page of `mode` saves when it is left; none for pages that save none.
std::optional<MeasuringFamily> SavedFamily(int mode)
{
    if (mode < 0 || mode >= kPageModeCount)
        return std::nullopt;
    switch (CleanupOf(PageMode(mode))) {
    case Cleanup::SaveFlaw:
        return MeasuringFamily::FlawDetection;
    case Cleanup::SaveThickness:
        return MeasuringFamily::Thickness;
    case Cleanup::SaveCorrosion:
        return MeasuringFamily::Corrosion;
    default:
        return std::nullopt;
    }
}

// The family a step of the tables above names by its number (Save, Load, Screen, EnterFamily,
// LeaveToMenu).
MeasuringFamily FamilyOf(int8_t number)
{
    return FamilyFromNumber(number).value_or(MeasuringFamily::FlawDetection);
}

constexpr bool EveryStepNamesAFamily()
{
    for (const Transition& t : kTransitions)
        for (const Step& step : t.steps)
            if ((step.op == Op::Save || step.op == Op::Load || step.op == Op::Screen ||
                 step.op == Op::EnterFamily || step.op == Op::LeaveToMenu || step.op == Op::SetupStored) &&
                !FamilyFromNumber(step.a))
                return false;
    return true;
}
static_assert(EveryStepNamesAFamily(), "a step names a family by a number that is none");

bool IsScreenMode(int mode)
{
    return mode == PageFlaw || mode == PageThicknessCal || mode == PageThicknessMeas ||
           mode == PageCorrosionCal || mode == PageCorrosionMeas;
}

} // namespace

CPageManager::CPageManager(IPageHost& host, const PageManagerInstrument& instrument, IModelStore& model,
                           AppSettings& flags)
    : m_host(host), m_instrument(instrument.link), m_controlBits(instrument.controlBits), m_model(model),
      m_flags(flags), m_setups(host, instrument.link, instrument.files, model)
{
}

void CPageManager::Start()
{
    Create(PageStart);
}

void CPageManager::OnSwitchPage(PageExit exit)
{
    // An exit that is no exit changes nothing; one taken from a page no longer shown is late.
    if (m_ended || int(exit) < 0 || int(exit) >= kPageExitCount)
        return;
    const Transition& t = kTransitions[size_t(exit)];
    if (t.from != m_pageMode)
        return;
    Run(t.steps.data());
}

void CPageManager::Run(const Step* steps)
{
    for (int i = 0; i < kMaxSteps && steps[i].op != Op::End; ++i)
        RunStep(steps[i]);
}

void CPageManager::RunStep(const Step& step)
{
    switch (step.op) {
    case Op::End:
        break;
    case Op::Destroy:
        Destroy();
        break;
    case Op::BeginWait:
        m_host.BeginWaitCursor();
        break;
    case Op::EndWait:
        m_host.EndWaitCursor();
        break;
    case Op::ClassicLayout:
        m_model.SetClassicLayout(step.a != 0);
        break;
    case Op::TorvoClassic:
        m_flags.torvoClassic = step.a != 0;
        break;
    case Op::Save:
        m_setups.Save(FamilyOf(step.a));
        break;
    case Op::Drop:
        Drop();
        break;
    case Op::Load:
        m_setups.Load(FamilyOf(step.a));
        break;
    case Op::Close:
        m_instrument.CloseDevice();
        break;
    case Op::Create:
        Create(step.a);
        break;
    case Op::Screen:
        m_fields.screenFamily = FamilyOf(step.a);
        m_fields.screenStage = step.b;
        m_fields.screenPageMode = m_fields.screenFamily == MeasuringFamily::FlawDetection ? PageFlaw
                                  : m_fields.screenFamily == MeasuringFamily::Thickness
                                      ? PageThicknessCal + step.b
                                      : PageCorrosionCal + step.b;
        break;
    case Op::FamilyMenu:
        m_fields.familyPageMode = step.a;
        break;
    case Op::MiscFilter:
        m_fields.miscFilterFlag = m_model.HasModel() && torvo::RoundToInt32(m_model.FilterValue()) != 5;
        break;
    case Op::EnterFlaw:
        EnterFlaw(true);
        break;
    case Op::EnterFamily:
        EnterFamily(FamilyOf(step.a), step.b, true);
        break;
    case Op::LeaveToMenu:
        LeaveToFamilyMenu(FamilyOf(step.a));
        break;
    case Op::LeaveNotice:
        m_host.SendLeaveNotice();
        break;
    case Op::EndDialog:
        m_ended = true;
        m_host.EndMainWindow(step.a);
        break;
    case Op::Report:
        ReportModeToRemote();
        break;
    case Op::StoreKept:
        m_setups.AtEnd(true);
        break;
    case Op::SetupStored:
        m_setups.Stored(FamilyOf(step.a));
        break;
    }
}

void CPageManager::Destroy()
{
    if (!m_pageShown)
        return;
    m_pageShown = false;
    m_host.DestroyCurrentPage();
}

void CPageManager::Create(int pageMode)
{
    m_pageMode = pageMode;
    m_pageShown = true;
    m_host.CreatePage(pageMode, m_fields, ++m_serial);
    m_setups.TellNotices();
}

void CPageManager::Drop()
{
    if (m_model.HasModel())
        m_model.DeleteModel();
}

void CPageManager::EnterFlaw(bool report)
{
    if (!m_flags.torvoClassic) {
        m_model.SetClassicLayout(false);
        m_setups.Load(MeasuringFamily::FlawDetection);
        Destroy();
        RunStep(OnFamily(Op::Screen, MeasuringFamily::FlawDetection));
        Create(PageFlaw);
    } else {
        m_model.SetClassicLayout(true);
        m_setups.Load(MeasuringFamily::FlawDetection);
        Destroy();
        Create(PageClassic);
        m_host.EndWaitCursor();
    }
    if (report)
        ReportModeToRemote();
}

void CPageManager::EnterFamily(MeasuringFamily family, int stage, bool report)
{
    SetTofMode(true);
    Destroy();
    m_setups.Load(family);
    RunStep(OnFamily(Op::Screen, family, stage));
    Create(m_fields.screenPageMode);
    if (report)
        ReportModeToRemote();
}

void CPageManager::LeaveToFamilyMenu(MeasuringFamily family)
{
    Destroy();
    m_setups.Save(family);
    SetTofMode(false);
    m_instrument.CloseDevice();
    m_fields.familyPageMode = family == MeasuringFamily::Thickness ? PageThicknessMenu : PageCorrosionMenu;
    Create(m_fields.familyPageMode);
    ReportModeToRemote();
}

void CPageManager::LeavePage()
{
    const int mode = m_pageMode >= 0 && m_pageMode < kPageModeCount ? m_pageMode : 0;
    switch (CleanupOf(::PageMode(mode))) {
    case Cleanup::None:
        break;
    case Cleanup::SaveFlaw:
    case Cleanup::SaveThickness:
    case Cleanup::SaveCorrosion: {
        const MeasuringFamily family = *SavedFamily(mode);
        if (m_model.HasModel())
            m_model.SaveSnapshot();
        m_setups.Save(family);
        if (family != MeasuringFamily::FlawDetection)
            SetTofMode(false);
        m_instrument.CloseDevice();
        break;
    }
    case Cleanup::DropModel:
        Drop();
        m_instrument.CloseDevice();
        break;
    case Cleanup::CloseOnly:
        m_instrument.CloseDevice();
        break;
    }
    m_pageMode = PageNone;
}

void CPageManager::OnBackToMenu(uint32_t serial)
{
    if (m_ended)
        return;
    m_host.RestoreIfMinimised();
    if (m_pageMode == PageStart || serial != m_serial)
        return;
    Destroy();
    const std::optional<bool> kept = m_setups.KeepForLostInstrument(SavedFamily(m_pageMode));
    Drop();
    m_instrument.CloseDevice();
    Create(PageStart);
    m_host.TellInstrumentLost(kept == true);
}

void CPageManager::OnCloseCommand(bool operatorPresent)
{
    if (m_ended)
        return;
    m_host.SendLeaveNotice();
    Destroy();
    LeavePage();
    m_setups.AtEnd(operatorPresent);
    m_ended = true;
}

void CPageManager::SetTofMode(bool on)
{
    if (m_controlBits)
        m_controlBits->SetTofMode(on);
}

void CPageManager::OnRemoteExit()
{
    if (m_ended)
        return;
    OnCloseCommand(false);
    m_host.EndMainWindow(2);
}

int CPageManager::RemoteModeCode() const
{
    if (IsScreenMode(m_pageMode)) {
        if (m_fields.screenFamily == MeasuringFamily::FlawDetection)
            return 0;
        return (m_fields.screenFamily == MeasuringFamily::Thickness ? 1 : 3) + m_fields.screenStage;
    }
    return m_pageMode == PageClassic ? 0 : 5;
}

int CPageManager::CurrentCodeForSwitch() const
{
    if (IsScreenMode(m_pageMode) || m_pageMode == PageClassic)
        return RemoteModeCode();
    return m_pageMode == PageStart ? 5 : 6;
}

void CPageManager::RemoteSwitchMode(int code)
{
    // Codes outside the mode table are refused before anything is torn down.
    if (m_ended || code < 0 || code > 5)
        return;
    if ((m_instrument.IsHardwareVariant2() || m_instrument.IsHardwareVariant3()) && (code == 3 || code == 4))
        return;
    if (code == CurrentCodeForSwitch())
        return;

    // The remote peer is no operator at the screen: nothing it switches to waits for an answer there.
    // What needs one stays as it is and is asked about on a page the operator opens.
    struct RemoteSwitch {
        KeptForInstrument& kept;
        explicit RemoteSwitch(KeptForInstrument& k) : kept(k) { kept.SetOperatorAtHand(false); }
        ~RemoteSwitch() { kept.SetOperatorAtHand(true); }
        RemoteSwitch(const RemoteSwitch&) = delete;
        RemoteSwitch& operator=(const RemoteSwitch&) = delete;
    } remoteSwitch(m_setups.Kept());

    m_host.SendLeaveNotice();
    Destroy();
    LeavePage();
    m_host.FreeDestroyedPage();

    // The remote peer asks for a measuring mode: a lost instrument is looked for again now.
    if (code < 5)
        m_instrument.LookAgain();
    if (code < 5 && (m_instrument.EnumerateDevices() < 1 || m_instrument.OpenDevice(0) != 1))
        code = 5;
    // The mode is reported once, after the switch, rather than by each entering step as well.
    switch (code) {
    case 0:
        EnterFlaw(false);
        break;
    case 1:
        EnterFamily(MeasuringFamily::Thickness, 0, false);
        break;
    case 2:
        EnterFamily(MeasuringFamily::Thickness, 1, false);
        break;
    case 3:
        EnterFamily(MeasuringFamily::Corrosion, 0, false);
        break;
    case 4:
        EnterFamily(MeasuringFamily::Corrosion, 1, false);
        break;
    default:
        Create(PageStart);
        break;
    }
    ReportModeToRemote();
}

void CPageManager::ReportModeToRemote()
{
    if (!m_remote || !m_remote->IsConnected())
        return;
    const uint16_t code = uint16_t(RemoteModeCode());
    m_remote->QueueMessage(kRemoteReportMode, {le::Byte(code, 0), le::Byte(code, 1)});
}
