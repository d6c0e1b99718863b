#pragma once
// The measurement screen's 100 ms acquisition tick, without the window: flush the queued register
// writes, read one frame, let the model process it, then the alarm outputs, the readouts, min/max,
// the mirror packet, the remote A-scan stream and finally the screen's exit. The window supplies
// the instrument, its statics and what leaving means through the two small interfaces below.
#include "link/AcquisitionFrame.h"
#include "link/MeasuringFamily.h"
#include "screens/MirrorPacket.h"
#include "shell/PageExit.h"
#include "shell/RemoteProtocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class IModelParts;
class IParamEditing;
class ModelMeasurement;
class ModelParams;
class ModelRecord;
class ModelServices;
namespace remote
{
class RemoteState;
}

namespace torvo
{

class CMirrorHub;

// The instrument operations of the tick.
class IScreenLink
{
  public:
    virtual ~IScreenLink() = default;
    virtual int FlushPendingRegisters() = 0;
    // 0 when the frame could not be read; 1 otherwise, the frame untouched when not ready.
    virtual int AcquireFrame(AcquisitionFrame& frame, MeasuringFamily family) = 0;
    // Whether the link gave the instrument up by its own rule. A frame that could not be read from
    // an instrument that is not lost is only skipped.
    virtual bool IsLost() { return true; }
    virtual int SetAlarmOutputs(bool a, bool b) = 0;
    virtual int WriteRegister(uint16_t reg, uint8_t value) = 0;
    // True once when the instrument keeps failing exchanges although it still answers.
    virtual bool TakeFailingNotice() { return false; }
};

// What the tick changes on the screen.
class IScreenView
{
  public:
    virtual ~IScreenView() = default;
    // The big readout line; the colour rule is the window's (it asks ReadingValid()).
    virtual void SetReadoutLine(const std::u16string& text) = 0;
    virtual void SetLed(int gate, bool on) = 0;
    virtual void SetBigText(const std::u16string& text, int highlight) = 0;
    virtual void SetBigTextHighlight(int highlight) = 0;
    // Statics 1033 (Dmin), 1035 (Dmax), 1037 (AutoDelay value or probe-delay result) and 1049
    // (calibration velocity).
    virtual void SetStaticText(int id, const std::u16string& text) = 0;
    // The calibration page's results of this tick; a velocity below 0 means none ("SET" disabled).
    virtual void SetCalibrationResults(float velocity, float probeDelay)
    {
        (void)velocity;
        (void)probeDelay;
    }
    // The readout panel (flaw detection): shown, its page (0..2), redraw.
    virtual bool ReadoutPanelVisible() = 0;
    virtual int ReadoutPanelPage() = 0;
    virtual void RedrawReadoutPanel() = 0;
    // The instrument did not answer: stop ticking, disable the screen, return to the start page.
    virtual void InstrumentLost() = 0;
    // The instrument keeps failing exchanges but still answers: the screen goes on and says so.
    virtual void LinkFailing() {}
    // The screen is about to be left: a half-screen view ends and gives the Range back, before the
    // snapshot stores it.
    virtual void EndHalfScreen() {}
    // The exit that an exit path asked for, after the snapshot and the leave register: detach from
    // the model and leave the page by `exit`.
    virtual void LeaveScreen(PageExit exit) = 0;
};

// The parts of the set-up model the tick reads and drives (not owned; they outlive the tick).
struct ScreenTickModel {
    ModelParams& params;
    ModelMeasurement& measurement;
    ModelRecord& record;
    IParamEditing& editing;
    // Its loading state: set when the screen is left.
    ModelServices& services;

    static ScreenTickModel Of(IModelParts& model);
};

class CScreenTick
{
  public:
    // mode 0 flaw detection, 1 thickness, 2 corrosion; texts by language number. A-scan frames go to
    // the peer of `remote` while it asks for them, and mirror packets to the subscriber of `mirror`;
    // none: no peer is ever served.
    CScreenTick(const ScreenTickModel& model, IScreenLink& link, IScreenView& view, MeasuringFamily mode,
                std::function<std::u16string(int)> texts, remote::RemoteState* remote = nullptr,
                CMirrorHub* mirror = nullptr);

    void Tick();
    // The readouts formed again from what the model holds, without reading a frame (after a
    // set-up was opened, or for a held trace that no acquisition refreshes).
    void Readouts();

    // Exit paths: the next tick leaves the page by `exit`.
    void RequestExit(PageExit exit);
    bool ExitRequested() const { return m_exitFlag; }
    bool Lost() const { return m_lost; }

    // Freeze toggle: live <-> frozen.
    void ToggleFreeze();
    // Min/max of the thickness reading (modes 1 and 2).
    void SetMinMax(bool on);
    // Gate alarms recomputed and written when one changed (after alarm parameter changes).
    void UpdateAlarms(bool writeAlways = false);

    // Whether the family's reading is valid (thickness: a time of flight; corrosion: an echo);
    // flaw detection always. The window colours the readout line by it.
    bool ReadingValid() const { return m_readingValid; }
    const std::u16string& ReadoutLine() const { return m_line; }
    const std::u16string& ReadoutText() const { return m_readoutText; }
    bool Led(int gate) const { return m_leds[gate == 0 ? 0 : 1]; }
    const AcquisitionFrame& Frame() const { return m_frame; }
    // The packet of the last tick that built one (for tests and benchmarks); its length.
    const uint8_t* MirrorBuffer() const { return m_mirror.data(); }
    size_t MirrorLength() const { return m_mirrorLength; }
    void SetDgsViewOn(bool on) { m_dgsView = on; }
    // The classic panel's variant of the flaw-detection tick: while frozen no frame reaches the
    // model and the alarms stay as they are, and the readout is the bare measured value (the
    // panel names the value in a label of its own), empty while no value is selected.
    void SetPanelStyle(bool on) { m_panelStyle = on; }
    // The calibration page shown (kCalibrationPage; corrosion also kSecondPointPage for the second
    // point of the two-point calibration and kOnePointPage), 0 (kRootPage) for none.
    void SetCalibrationPage(int page) { m_calibrationPage = page; }

  private:
    void FlawReadouts();
    void ThicknessReadouts();
    void MinMax(float v, const std::u16string& t);
    void Calibration(bool valid, float v);
    std::u16string VelocityText(float c) const;
    void SetLine(const std::u16string& text);
    void Mirror();
    void Stream();
    void Leave();

    ModelParams& m_params;
    ModelMeasurement& m_measurement;
    ModelRecord& m_record;
    IParamEditing& m_editing;
    ModelServices& m_services;
    IScreenLink& m_link;
    IScreenView& m_view;
    MeasuringFamily m_mode;
    std::function<std::u16string(int)> m_texts;
    remote::RemoteState* m_remoteState;
    CMirrorHub* m_mirrorHub;

    AcquisitionFrame m_frame{};
    std::array<uint8_t, kMirrorBufferSize> m_mirror{};
    size_t m_mirrorLength = 0;
    std::array<uint8_t, remote::kAScanFrameSize> m_remote{};
    std::array<bool, 2> m_leds{};
    bool m_readingValid = true;
    bool m_dgsView = false;
    bool m_panelStyle = false;
    int m_calibrationPage = 0;
    bool m_exitFlag = false;
    PageExit m_exit = PageExit::FlawBack;
    bool m_lost = false;
    bool m_minMax = false;
    float m_minimum = -1;
    float m_maximum = -1;
    std::u16string m_line;
    std::u16string m_readoutText;
    int m_mirrorState = kMirrorValue;
    float m_mirrorValue = 0;
    // Scratch texts, kept so that a tick allocates nothing once they have grown.
    std::u16string m_t, m_t1, m_t2, m_s;
};

} // namespace torvo
