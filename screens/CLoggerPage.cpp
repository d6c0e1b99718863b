/*
 * Runs the logger page. DataLoggerCells puts the ILoggerCells interface over CDLCellAccess, and
 * CLoggerPage holds the selected axis, that axis's digits and all four axis values. Each digit
 * step seeks the cell cursor and tells the view whether that cell holds a record. StartCursor sets
 * up a one-time take-up of a cursor kept on the PC, which runs on the next Enter. After that,
 * BeforeStore and StoreCursor keep the cursor with the keeper or drop it, depending on whether
 * Init.ini holds the current one.
 */
#include "screens/CLoggerPage.h"

#include "link/CDLCellAccess.h"
#include "screens/SoftKeyCalibration.h"

#include <string>
#include <utility>
#include <vector>

namespace torvo
{

namespace
{
constexpr int kAxisLabelText = 160; // "X", "Y", "Z", "Rt"

class DataLoggerCells : public ILoggerCells
{
  public:
    explicit DataLoggerCells(CDLCellAccess& cells) : m_cells(cells) {}
    bool Cursor(std::array<int32_t, 4>& v) const override
    {
        return m_cells.GetCursor(v[0], v[1], v[2], v[3]) != 0;
    }
    int AxisDigits(int axis) const override { return m_cells.GetAxisDigits(axis); }
    bool Seek(std::array<int32_t, 4>& v) override { return m_cells.SeekCell(v[0], v[1], v[2], v[3]) != 0; }
    bool IsOpen() const override { return m_cells.IsOpen(); }
    bool SaveCursor() override { return m_cells.SaveCursor() == 1; }
    // Reads a cell without leaving the cursor there: it remembers the cursor, seeks to the cell,
    // reads the record and seeks back. A failed seek, or one clamped onto another cell, gives an
    // empty print, meaning the cell holds nothing. A record that cannot be read gives nullopt.
    std::optional<LoggerCellPrint> Print(const LoggerPosition& cell) override
    {
        LoggerPosition was{};
        Cursor(was);
        LoggerPosition at = cell;
        std::optional<LoggerCellPrint> print;
        if (!Seek(at) || at != cell) {
            print = LoggerCellPrint{};
        } else if (std::vector<uint8_t> record; m_cells.ReadRecord(record) == 1) {
            print = PrintOfRecord(record.data(), record.size());
        }
        // The earlier cursor is restored on every path, so the kept-cursor probe finds the cursor
        // unchanged.
        Seek(was);
        return print;
    }

  private:
    CDLCellAccess& m_cells;
};
} // namespace

std::unique_ptr<ILoggerCells> LoggerCellsOf(CDLCellAccess& cells)
{
    return std::make_unique<DataLoggerCells>(cells);
}

CLoggerPage::CLoggerPage(ILoggerCells* cells, ILoggerPageView& view, std::function<std::u16string(int)> texts)
    : m_cells(cells), m_view(view), m_texts(std::move(texts))
{
}

int CLoggerPage::AxisDigits(int axis) const
{
    return m_cells ? m_cells->AxisDigits(axis) : 0;
}

std::u16string CLoggerPage::Caption(int axis, bool withValue) const
{
    // For example, axis 1 at coordinate 12 gives text 161 followed by ": 12".
    std::u16string caption = m_texts(kAxisLabelText + axis) + u":";
    if (withValue) {
        const std::string v = std::to_string(m_axisValues[static_cast<size_t>(axis)]);
        caption += u' ';
        caption.append(v.begin(), v.end());
    }
    return caption;
}

void CLoggerPage::Enter()
{
    // The exchange clears the flag, so only the first Enter after StartCursor takes up a kept
    // cursor. It runs before the cursor is read below, so the page shows the cell the take-up may
    // have moved to.
    if (std::exchange(m_takeUpKept, false))
        TakeUpKeptCursor();
    m_shown = true;
    m_axis = 0;
    m_digit = 0;
    m_view.ShowLoggerControls(true);
    m_axisValues = {};
    // With no cells the values stay zero and the cell counts as empty.
    m_holdsRecord = m_cells && m_cells->Cursor(m_axisValues);
    m_view.SetCellHoldsRecord(m_holdsRecord);
    for (int i = 0; i < 4; ++i) {
        // An axis the layout does not use cannot be selected.
        const bool used = AxisDigits(i) != 0;
        // An unused axis gets a caption without a value and a disabled, unlatched key;
        // SelectAxis(0) below then fills the digits.
        m_view.SetAxisKey(i, Caption(i, used), used, used && i == m_axis);
    }
    SelectAxis(0);
}

void CLoggerPage::Leave()
{
    m_shown = false;
    m_view.ShowLoggerControls(false);
}

void CLoggerPage::SelectAxis(int axis)
{
    // Out-of-range axes are ignored; each axis change resets the selected digit to the units.
    if (axis < 0 || axis > 3)
        return;
    m_axis = axis;
    m_digit = 0;
    const int shown = AxisDigits(axis);
    for (int i = 0; i < 4; ++i)
        m_view.ShowDigit(i, i < shown);
    for (int k = 0; k < 4; ++k)
        if (AxisDigits(k) != 0)
            m_view.LatchAxisKey(k, k == axis);
    ShowDigits();
}

void CLoggerPage::ShowDigits()
{
    // The digits are split again from the stored axis value, so after a clamped seek they show the
    // clamped coordinate.
    m_digitValues = SplitAxisDigits(m_axisValues[static_cast<size_t>(m_axis)]);
    for (int i = 0; i < 4; ++i)
        m_view.SetDigit(i, m_digitValues[static_cast<size_t>(i)], i == m_digit);
}

void CLoggerPage::SelectDigit(int i)
{
    // Only a digit the selected axis shows can be picked, and nothing can be picked without cells.
    if (i < 0 || i > 3 || !m_cells || i >= AxisDigits(m_axis))
        return;
    m_digit = i;
    ShowDigits();
}

void CLoggerPage::StepDigit(bool up)
{
    if (!m_cells || !m_shown)
        return;
    const size_t sel = static_cast<size_t>(m_digit);
    // Only the selected digit changes; ComposeAxisValue then rebuilds the axis value from the
    // digits the axis uses.
    m_digitValues[sel] = up ? DigitUp(m_digitValues[sel]) : DigitDown(m_digitValues[sel]);
    const size_t axis = static_cast<size_t>(m_axis);
    m_axisValues[axis] = ComposeAxisValue(m_digitValues, AxisDigits(m_axis));
    // The seek keeps every coordinate inside the grid and writes the clamped values back.
    m_holdsRecord = m_cells->Seek(m_axisValues);
    m_view.SetCellHoldsRecord(m_holdsRecord);
    // The caption takes the value as written back by the seek.
    m_view.SetAxisKeyCaption(m_axis, Caption(m_axis, true));
    ShowDigits();
}

void CLoggerPage::SetCellHoldsRecord(bool holds)
{
    m_holdsRecord = holds;
    m_view.SetCellHoldsRecord(holds);
}

LoggerPosition CLoggerPage::CellCursor() const
{
    LoggerPosition cursor{};
    if (m_cells)
        m_cells->Cursor(cursor);
    return cursor;
}

void CLoggerPage::StartCursor(IKeptLoggerCursor* keeper, MeasuringFamily logger)
{
    m_keeper = keeper;
    m_logger = logger;
    m_cursorKept = false;
    m_mark.reset();
    // The cursor Init.ini holds now is taken as the known one, or zeros when there are no cells.
    m_cursorOver = CellCursor();
    // Whether a cursor kept on the PC is this instrument's may take the operator's answer: it is taken
    // up as they first open the logger page (nothing reads or stores a cell before), never while the
    // screen is built, which the remote peer may have asked for.
    m_takeUpKept = true;
}

void CLoggerPage::TakeUpKeptCursor()
{
    // A kept cursor can be taken up only with an open logger and a keeper.
    if (!m_cells || !m_cells->IsOpen() || !m_keeper)
        return;
    // The probe lets the keeper inspect cells through Print, which leaves the cursor in place.
    struct CellProbe : ILoggerCellProbe {
        ILoggerCells& cells;
        explicit CellProbe(ILoggerCells& c) : cells(c) {}
        std::optional<LoggerCellPrint> Probe(const LoggerPosition& cell) override
        {
            return cells.Print(cell);
        }
    } probe(*m_cells);
    const IKeptLoggerCursor::Start start = m_keeper->StartCursor(m_logger, m_cursorOver, probe);
    // The keeper's answer replaces the known Init.ini cursor even when nothing is kept.
    m_cursorOver = start.over;
    if (!start.kept)
        return;
    m_mark = start.mark;
    LoggerPosition at = start.cursor;
    // The page moves to the kept cursor and tries to store it. If Init.ini takes it, the PC copy
    // is dropped and the known cursor follows; otherwise it stays kept.
    m_cells->Seek(at);
    m_cursorKept = true;
    if (m_cells->SaveCursor()) {
        m_keeper->DropCursor(m_logger);
        m_cursorKept = false;
        m_cursorOver = CellCursor();
    }
}

void CLoggerPage::BeforeStore(const uint8_t* record, size_t size)
{
    if (!m_keeper || !m_cells || !m_cells->IsOpen())
        return;
    const LoggerPosition at = CellCursor();
    // The mark is taken from the reading before it goes out, so a kept cursor can later be matched
    // by what its cell holds.
    m_mark = LoggerMark{at, PrintOfRecord(record, size)};
    // A cursor that differs from Init.ini's is kept on the PC. One that matches ends an earlier
    // keep, and the exchange makes sure DropCursor is called only when a keep was held.
    if (at != m_cursorOver) {
        m_keeper->KeepCursor(m_logger, m_cursorOver, at, *m_mark);
        m_cursorKept = true;
    } else if (std::exchange(m_cursorKept, false)) {
        m_keeper->DropCursor(m_logger);
    }
}

bool CLoggerPage::StoreCursor()
{
    // Without an open logger there is nothing to store, so this counts as done.
    if (!m_cells || !m_cells->IsOpen())
        return true;
    if (m_cells->SaveCursor()) {
        // Init.ini took the cursor, so a PC copy is dropped, but only if one was kept.
        if (m_keeper && m_cursorKept)
            m_keeper->DropCursor(m_logger);
        m_cursorKept = false;
        return true;
    }
    // Without a keeper the failure is reported and nothing is kept.
    if (!m_keeper)
        return false;
    // A cursor only moved, with no reading of this PC behind it: its own cell as it is names it.
    const LoggerPosition at = CellCursor();
    // An unreadable cell gives an empty print as the mark.
    if (!m_mark)
        m_mark = LoggerMark{at, m_cells->Print(at).value_or(LoggerCellPrint{})};
    // The cursor stays kept on the PC, and false tells the caller that Init.ini did not take it.
    m_keeper->KeepCursor(m_logger, m_cursorOver, at, *m_mark);
    m_cursorKept = true;
    return false;
}

} // namespace torvo
