/*
 * Records what the painter asks of its window and of the parameter model, so tests can check calls
 * without a real window. FakeHost counts shows and timer starts, keeps the capture and
 * pointer-confinement flags, the last icon and cursor, and every posted message. RecordingModel
 * logs gain steps, gate placements and mode requests. When `painter` is set, each mode request is
 * passed straight back into that painter's SetState, so the painter sees the mode it asked for.
 */
#pragma once
// Recording stand-ins for the painter's window and for the parameter model.
#include "screens/CAScanPainter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace torvo::fakes
{

// Half away from zero, computed independently of the code under test.
inline int Rha(double v)
{
    // std::lround rounds halves away from zero (2.5 gives 3, -2.5 gives -3), so expected pixels
    // and levels share no rounding with the painter.
    return static_cast<int>(std::lround(v));
}

struct FakeHost : IAScanPainterHost {
    struct Posted {
        uint32_t code;
        uintptr_t wParam;
        bool operator==(const Posted&) const = default;
    };
    // NowMs returns this unchanged, so time in the painter moves only when a test adds to it.
    int64_t now = 1000;
    bool timerRunning = false;
    int timerStarts = 0;
    bool captured = false;
    bool confined = false;
    ClipRect confinedTo;
    int icon = -1;
    int cursor = -1;
    int shows = 0;
    int controlHeight = 0;
    std::vector<Posted> posted;

    void ShowDisplay() override { ++shows; }
    void Repaint() override {}
    void PostToParent(uint32_t code, uintptr_t w, intptr_t) override { posted.push_back({code, w}); }
    void SetControlHeight(int h) override { controlHeight = h; }
    void StartRepeatTimer(int) override
    {
        timerRunning = true;
        ++timerStarts;
    }
    void KillRepeatTimer() override { timerRunning = false; }
    int64_t NowMs() override { return now; }
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    void ConfinePointer(const ClipRect& r) override
    {
        confined = true;
        confinedTo = r;
    }
    void ReleasePointer() override { confined = false; }
    void MovePointerToCentre() override {}
    void SetStatusIcon(int id) override { icon = id; }
    void SetCursorShape(int id) override { cursor = id; }
};

struct RecordingModel : IAScanPainterModel {
    struct GateCall {
        int gate;
        float start, width;
        int level;
    };
    std::vector<float> gainSteps;
    std::vector<GateCall> gates;
    std::vector<int> modes;
    // Reported for Gain and 0.0 for every other id; each AddGain moves it, so seven +0.5 steps
    // take 42.5 to 46.
    float gain = 42.5f;
    CAScanPainter* painter = nullptr; // when set, mode changes come back like the model's do

    void AddGain(float d) override
    {
        gainSteps.push_back(d);
        gain += d;
    }
    void SetGateFromScreen(int g, float s, float w, int l) override { gates.push_back({g, s, w, l}); }
    void SetAScanMode(AScanMode mode) override
    {
        modes.push_back(int(AScanModeNumber(mode)));
        if (painter)
            painter->SetState(mode);
    }
    float GetParamValue(ParamId id) override { return id == ParamId::Gain ? gain : 0.0f; }
};

} // namespace torvo::fakes
