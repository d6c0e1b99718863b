#pragma once
// The data-logger page of the thickness and corrosion screens, without the window: soft keys 0..3
// pick an axis of the logger's grid, the digit statics show that axis's coordinate digit by digit,
// and the up and down keys change the selected digit and move the cell cursor. The save and open
// buttons stay latched while the cursor's cell holds a record, so the operator sees at once whether
// a store overwrites. The page also keeps the cursor against Init.ini: where a screen starts, and
// a cursor the instrument did not take kept on the PC for that instrument.
#include "shell/IKeptLoggerCursor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CDLCellAccess;

namespace torvo
{

// The logger's cell cursor as the page uses it.
class ILoggerCells
{
  public:
    virtual ~ILoggerCells() = default;
    // The cursor's coordinates; true when its cell holds a record.
    virtual bool Cursor(std::array<int32_t, 4>& axes) const = 0;
    // Digits the layout shows for `axis`; 0 for an axis it does not use.
    virtual int AxisDigits(int axis) const = 0;
    // Moves the cursor, clamping the coordinates into the grid (written back); true when that cell
    // holds a record.
    virtual bool Seek(std::array<int32_t, 4>& axes) = 0;
    // The logger's index could be read: the cursor is the one Init.ini holds.
    virtual bool IsOpen() const = 0;
    // Stores the cursor in Init.ini; true when Init.ini holds it (written, or held already).
    virtual bool SaveCursor() = 0;
    // What `cell` holds, the cursor left where it is; nullopt when it could not be read.
    virtual std::optional<LoggerCellPrint> Print(const LoggerPosition& cell) = 0;
};
// The cursor of the instrument's data logger.
std::unique_ptr<ILoggerCells> LoggerCellsOf(CDLCellAccess& cells);

// What the page changes on the screen.
class ILoggerPageView
{
  public:
    virtual ~ILoggerPageView() = default;
    // Entering: the digit up and down keys and the digit statics shown, the save and open buttons
    // and the four axis keys in their logger styles. Leaving: all of it hidden again, the buttons
    // unlatched and the four keys enabled in their normal style.
    virtual void ShowLoggerControls(bool on) = 0;
    // The save and open buttons latched while the cursor's cell holds a record.
    virtual void SetCellHoldsRecord(bool holds) = 0;
    virtual void SetAxisKey(int axis, const std::u16string& caption, bool enabled, bool latched) = 0;
    virtual void SetAxisKeyCaption(int axis, const std::u16string& caption) = 0;
    virtual void LatchAxisKey(int axis, bool latched) = 0;
    // Digit static i (0 the units): its value, whether it is the selected one, whether it shows.
    virtual void SetDigit(int i, int value, bool selected) = 0;
    virtual void ShowDigit(int i, bool shown) = 0;
};

class CLoggerPage
{
  public:
    // `cells`: the family's logger cursor (not owned; null when the screen has none); texts by
    // language number.
    CLoggerPage(ILoggerCells* cells, ILoggerPageView& view, std::function<std::u16string(int)> texts);

    // The page is shown: the cursor cell's coordinates on the axis keys, axis 0 selected.
    void Enter();
    void Leave();
    bool Shown() const { return m_shown; }

    // Axis key `axis` (0..3) pressed.
    void SelectAxis(int axis);
    // Digit static `i` (0 the units) pressed: only a digit the selected axis shows can be picked.
    void SelectDigit(int i);
    // Digit up or down: the axis value recomposed and the cursor moved to that cell.
    void StepDigit(bool up);
    // After the cell was stored: whether it now holds a record.
    void SetCellHoldsRecord(bool holds);

    // The screen begins: it starts at the cursor Init.ini holds, or, once the logger page is first
    // entered, at one `keeper` (may be null) kept on the PC for this instrument, which goes to
    // Init.ini then or stays kept.
    void StartCursor(IKeptLoggerCursor* keeper, MeasuringFamily logger);
    // Before `record` goes out to the cursor's cell: where Init.ini's cursor lies elsewhere, this
    // cursor is kept, so that a crash or a lost instrument before the screen is left never has the
    // next screen start under this reading.
    void BeforeStore(const uint8_t* record, size_t size);
    // The screen is left while the link is open: the cursor goes to Init.ini. False when Init.ini
    // did not take it; it is then kept on the PC for this instrument, to be told as every store
    // that did not arrive.
    bool StoreCursor();

    int Axis() const { return m_axis; }
    int Digit() const { return m_digit; }
    int32_t AxisValue(int axis) const { return m_axisValues[static_cast<size_t>(axis & 3)]; }
    bool CellHoldsRecord() const { return m_holdsRecord; }

  private:
    int AxisDigits(int axis) const;
    std::u16string Caption(int axis, bool withValue) const;
    void ShowDigits();

    ILoggerCells* m_cells;
    ILoggerPageView& m_view;
    std::function<std::u16string(int)> m_texts;
    bool m_shown = false;
    int m_axis = 0;  // selected axis 0..3
    int m_digit = 0; // selected digit 0..3, units first
    std::array<int32_t, 4> m_axisValues{};
    std::array<int, 4> m_digitValues{};
    bool m_holdsRecord = false;

    LoggerPosition CellCursor() const;
    void TakeUpKeptCursor();
    IKeptLoggerCursor* m_keeper = nullptr;
    MeasuringFamily m_logger = MeasuringFamily::Thickness;
    // The cursor Init.ini holds, or is to hold, as far as this screen knows: a cursor that differs
    // from it once a reading was stored is kept on the PC until Init.ini takes it.
    LoggerPosition m_cursorOver{};
    bool m_cursorKept = false;
    bool m_takeUpKept = false;
    // This PC's last reading in the logger, which names the instrument a kept cursor is for.
    std::optional<LoggerMark> m_mark;
};

} // namespace torvo
