#pragma once
// The A-scan painter: graticule, reference curves, gates, drag marker and trace drawn in software
// into 8-bit palette rasters, plus the mouse and gain-button logic of the display. A window
// (screens/ui) shows the display raster and feeds mouse events and timer ticks in; everything
// here is plain C++ so it is tested pixel by pixel without a window.
#include "model/AScanDisplay.h"
#include "model/AScanMode.h"
#include "model/DisplayMode.h"
#include "screens/AScanPalette.h"
#include "screens/AScanRaster.h"
#include "screens/AScanView.h"
#include "screens/IAScanPainterHost.h"
#include "screens/IAScanPainterModel.h"
#include "screens/ITextRenderer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace torvo
{

class ISettingsStore;

class CAScanPainter
{
  public:
    static constexpr int kMaxSamples = 1600;
    static constexpr int kCurvePoints = ascan::kCurvePoints;
    static constexpr int kOverlayWidth = 800;
    static constexpr int kOverlayHeight = 385;

    struct Gate {
        int enabled = 0;
        float start = 0;
        float width = 0;
        int16_t level = 0;
        // As last composed, for hit-testing; `drawn` is false when the gate was not on screen.
        bool drawn = false;
        int x0 = 0, x1 = 0, y = 0;
    };
    struct Marker {
        bool on = false;
        int start = 0, end = 0, row = 0;
        float startFraction = 0, widthFraction = 0;
        int level = 0;
    };

    // `settings` (not owned, may be none) holds the "AScanColor" read at every set-up; without it
    // the default scheme is used.
    explicit CAScanPainter(IAScanPainterHost* host = nullptr, const ISettingsStore* settings = nullptr);

    // --- set-up and services -------------------------------------------------------------
    // Resets every state and builds the rasters for the view (`classicLayout` picks classic).
    void Setup(bool classicLayout);
    void SetHost(IAScanPainterHost* host);
    void SetModel(IAScanPainterModel* model) { m_model = model; }
    void SetTextRenderer(ITextRenderer* renderer) { m_textRenderer = renderer; }
    // The stored "AScanColor" value, read at every set-up; by default the store given at construction.
    void SetColourSettingReader(std::function<std::optional<int64_t>()> reader)
    {
        m_readColour = std::move(reader);
    }
    // Language text lookup for the gain readout (texts 23 and 14); empty texts until set.
    void SetTextSource(std::function<std::u16string(int)> source) { m_text = std::move(source); }

    // --- operations of the parameter model ------------------------------------------------
    void SetDisplayMode(DisplayMode mode);
    void SetAScan(const int16_t* samples, int count);
    void SetGate(unsigned gate, int enabled, float start, float width, int16_t level, int redraw);
    void SetCurve(unsigned curve, const int16_t* points, int redraw);
    void SetCurveOffsetDb(unsigned curve, int16_t offsetDb, int redraw);
    void EnableCurve(unsigned curve, int enabled, int redraw);
    void ShowCurves(int show);
    void SetState(AScanMode state);
    void SetCaptionA(const char16_t* text) { m_captionA = text ? text : u""; }
    void SetCaptionB(const char16_t* text) { m_captionB = text ? text : u""; }

    // --- operations of the measurement screen ---------------------------------------------
    void ShowBigText(int on);
    void SetBigText(const std::u16string& text, int highlight);
    void SetBigTextHighlight(int highlight);
    void AllowHalfScreen(int allow);
    void SetHalfScreen(int on);
    void BeginGateDrag(int gate);
    void SelectGate(int gate);
    void SetEditLock(int on) { m_editLock = on != 0; }
    bool EditLocked() const { return m_editLock; }
    void SetThicknessScreen(int on) { m_thicknessScreen = on != 0; }

    // --- operations of the review window -------------------------------------------------
    void SetDefaultColourScheme();
    // The current trace over the composed background, 24-bit RGB rows top-down, with the
    // background white and entries 1 to 7 black.
    std::vector<uint8_t> GetPrintImage();

    // --- input from the window -----------------------------------------------------------
    void OnLeftDown(int x, int y);
    void OnLeftUp(int x, int y);
    void OnRightUp(int x, int y);
    void OnMouseMove(int x, int y);
    void OnDoubleClick(int x, int y);
    void OnTimer();
    void OnStatusIconClick();
    int CursorAt(int x, int y) const;

    // --- what the window shows --------------------------------------------------------------
    const AScanView& View() const { return m_view; }
    const AScanPalette& Palette() const { return m_palette; }
    const AScanRaster& Grid() const { return m_grid; }
    const AScanRaster& HalfGrid() const { return m_halfGrid; }
    const AScanRaster& Background() const { return m_background; }
    const AScanRaster& Display() const { return m_display; }
    // Bumped whenever the palette changes, so a window refreshes its colour table only then.
    unsigned PaletteGeneration() const { return m_paletteGeneration; }
    // Bumped whenever the display raster changes. When the last change was a new trace over an
    // unchanged background, only the pixels in PreviousTraceSpans() and TraceSpans() differ from
    // version DisplayVersion() - 1, so a window that showed that version updates just those: the
    // rows the old trace left and the new one took, in the columns where the trace changed (the
    // columns where it stayed as it was are in neither).
    unsigned DisplayVersion() const { return m_displayVersion; }
    bool TraceOnlyChange() const { return m_traceOnlyChange; }
    const ColumnSpans& TraceSpans() const { return m_changedColumnsOnly ? m_redrawnSpans : m_traceSpans; }
    const ColumnSpans& PreviousTraceSpans() const { return m_previousSpans; }
    bool BigTextOn() const { return m_bigTextOn; }
    int BigTextHighlight() const { return m_bigHighlight; }
    const std::vector<uint32_t>& Overlay() const { return m_overlay; }
    bool GainReadoutUp() const { return m_readoutUp; }
    int RepeatDirection() const { return m_direction; }
    std::u16string GainReadoutText();

    // --- state, for the screen and for tests --------------------------------------------------
    DisplayMode GetDisplayMode() const { return m_displayMode; }
    AScanMode State() const { return m_state; }
    int SampleCount() const { return m_count; }
    const Gate& GetGate(int g) const { return m_gates[static_cast<size_t>(g)]; }
    const Marker& GetMarker() const { return m_marker; }
    const int16_t* CurvePoints(int k) const { return m_curves[static_cast<size_t>(k)].data(); }
    bool CurveEnabled(int k) const { return m_curveEnabled[static_cast<size_t>(k)]; }
    bool HalfScreenOn() const { return m_halfOn; }
    bool HalfScreenAllowed() const { return m_halfAllowed; }
    int GatePlaced() const { return m_placing; }
    int GateSelected() const { return m_selected; }
    int HoveredGate() const { return m_hoverGate; }
    int HoveredPart() const { return m_hoverPart; }
    bool Dragging() const { return m_dragActive; }
    bool ButtonHeld() const { return m_held; }
    const std::u16string& CaptionA() const { return m_captionA; }
    const std::u16string& CaptionB() const { return m_captionB; }

  private:
    void BuildMainGrid(AScanRaster& r);
    void BuildHalfGrid(AScanRaster& r);
    void BuildClassicGrid(AScanRaster& r);
    void Recompose();
    void DrawCurves();
    void DrawGate(Gate& g, uint8_t index);
    void DrawBar(int x0, int x1, int y, uint8_t index);
    void DrawTrace(AScanRaster& target) const;
    void RedrawTrace();
    // The trace's point of sample i in display pixels.
    void TracePoint(int i, int& x, int& y) const;
    int TraceColumn(int i) const;
    int TraceRow(int i) const;
    // Redraws the segments whose samples changed since the trace in m_display was drawn, and
    // those that share a column with them; false when only a whole redraw will do.
    bool RedrawChangedColumns();
    // The display was just set to the background alone.
    void ShowingBackground();
    void RedrawIfFrozen();
    void DeriveCurve(int k);
    void RenderOverlay();
    void StopGainReadout();
    void ReleaseHeldButton();
    bool InGainArea(int x, int y) const;

    IAScanPainterHost* m_host;
    NullAScanPainterHost m_nullHost;
    IAScanPainterModel* m_model = nullptr;
    ITextRenderer* m_textRenderer = nullptr;
    std::function<std::optional<int64_t>()> m_readColour;
    std::function<std::u16string(int)> m_text;

    AScanView m_view = AScanView::Main();
    AScanPalette m_palette{};
    unsigned m_paletteGeneration = 0;
    AScanRaster m_grid, m_halfGrid, m_background, m_display, m_scratch;
    // Where the trace in m_display lies, and where the one before it lay (in the columns redrawn).
    ColumnSpans m_traceSpans, m_previousSpans;
    // The samples of the trace in m_display (m_drawnCount -1: none drawn over this background),
    // so that a new frame redraws only the columns where it differs.
    std::array<int16_t, kMaxSamples> m_drawnSamples{};
    int m_drawnCount = -1;
    bool m_changedColumnsOnly = false; // the last redraw was of the changed columns alone
    ColumnSpans m_redrawnSpans;        // what that redraw drew
    std::vector<uint8_t> m_columnChanged;
    std::vector<int> m_changedUpTo; // changed columns before each column, for the segments' test
    std::vector<int> m_columnOf;    // each point's column, for m_columnsCount points and m_columnsWidth
    int m_columnsCount = -1, m_columnsWidth = -1;
    // m_display is m_background plus the trace in m_traceSpans (false once the background changed).
    bool m_displayOverBackground = false;
    bool m_traceOnlyChange = false;
    unsigned m_displayVersion = 0;

    std::array<int16_t, kMaxSamples> m_samples{};
    int16_t m_count = 0;
    std::array<std::array<int16_t, kCurvePoints>, 4> m_curves{};
    std::array<bool, 4> m_curveEnabled{};
    std::array<int16_t, 4> m_curveOffset{};
    bool m_showCurves = false;
    std::array<Gate, 2> m_gates{};
    Marker m_marker;

    DisplayMode m_displayMode = DisplayMode::Full;
    AScanMode m_state = AScanMode::Live;
    bool m_halfAllowed = false;
    bool m_halfOn = false;
    bool m_bigTextOn = false;
    std::u16string m_bigText;
    Rgb m_bigColour{0, 0, 0};
    int m_bigHighlight = 0;
    std::vector<uint32_t> m_overlay;
    std::u16string m_captionA, m_captionB;

    // Gain buttons.
    bool m_readoutUp = false;
    int m_direction = 0;
    bool m_held = false;
    int64_t m_lastStepMs = 0;
    bool m_editLock = false;
    bool m_thicknessScreen = false;

    // Gate placement (main view).
    int m_placing = 0;
    int m_selected = 0;
    bool m_buttonDown = false;
    int m_anchorX = 0, m_anchorY = 0;

    // Gate drag (classic view).
    int m_hoverGate = 0;
    int m_hoverPart = 0;
    bool m_dragActive = false;
    int m_pressStart = 0, m_pressEnd = 0, m_pressRow = 0;
};

} // namespace torvo
