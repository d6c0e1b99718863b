// The data-logger page without a window: a scripted grid of cells and a recording screen.
#include "screens/CLoggerPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace torvo;

namespace
{

// A grid of `dims` cells per axis (0: the axis is not used), some holding records.
class GridCells : public ILoggerCells
{
  public:
    std::array<int32_t, 4> dims{};
    std::array<int32_t, 4> cursor{};
    std::set<std::array<int32_t, 4>> records;
    bool Cursor(std::array<int32_t, 4>& axes) const override
    {
        axes = cursor;
        return records.count(cursor) != 0;
    }
    int AxisDigits(int axis) const override
    {
        const int32_t d = dims[static_cast<size_t>(axis)];
        return d <= 0 ? 0 : static_cast<int>(std::to_string(d - 1).size());
    }
    bool Seek(std::array<int32_t, 4>& axes) override
    {
        for (size_t i = 0; i < 4; ++i)
            axes[i] = std::clamp(axes[i], 0, std::max(dims[i] - 1, 0));
        cursor = axes;
        return records.count(cursor) != 0;
    }
    bool IsOpen() const override { return true; }
    // Init.ini's cursor, and whether a store of it arrives.
    std::array<int32_t, 4> init{};
    bool initTakes = true;
    bool SaveCursor() override
    {
        if (initTakes)
            init = cursor;
        return initTakes;
    }
    std::optional<LoggerCellPrint> Print(const LoggerPosition& cell) override
    {
        const uint8_t one = 1;
        return records.count(cell) ? PrintOfRecord(&one, 1) : LoggerCellPrint{};
    }
};

struct Key {
    std::u16string caption;
    bool enabled = false, latched = false;
};

class Screen : public ILoggerPageView
{
  public:
    bool controls = false, holds = false;
    std::array<Key, 4> keys;
    std::array<int, 4> digits{};
    std::array<bool, 4> shown{};
    int selected = -1;
    void ShowLoggerControls(bool on) override { controls = on; }
    void SetCellHoldsRecord(bool h) override { holds = h; }
    void SetAxisKey(int axis, const std::u16string& caption, bool enabled, bool latched) override
    {
        keys[static_cast<size_t>(axis)] = {caption, enabled, latched};
    }
    void SetAxisKeyCaption(int axis, const std::u16string& caption) override
    {
        keys[static_cast<size_t>(axis)].caption = caption;
    }
    void LatchAxisKey(int axis, bool latched) override { keys[static_cast<size_t>(axis)].latched = latched; }
    void SetDigit(int i, int value, bool sel) override
    {
        digits[static_cast<size_t>(i)] = value;
        if (sel)
            selected = i;
    }
    void ShowDigit(int i, bool on) override { shown[static_cast<size_t>(i)] = on; }
    // The visible digits, most significant first.
    std::string Digits() const
    {
        std::string s;
        for (int i = 3; i >= 0; --i)
            if (shown[static_cast<size_t>(i)])
                s += char('0' + digits[static_cast<size_t>(i)]);
        return s;
    }
};

std::u16string Texts(int n)
{
    const char16_t* names[] = {u"X", u"Y", u"Z", u"Rt"};
    return n >= 160 && n <= 163 ? names[n - 160] : u"?";
}

} // namespace

TEST(LoggerPage, EnteringShowsTheCursorCellOnTheAxisKeysOfTheLayout)
{
    GridCells cells;
    cells.dims = {4000, 0, 0, 0}; // one axis only
    cells.cursor = {1234, 0, 0, 0};
    cells.records.insert(cells.cursor);
    Screen screen;
    CLoggerPage page(&cells, screen, Texts);
    page.Enter();
    EXPECT_TRUE(screen.controls);
    EXPECT_TRUE(screen.holds);
    EXPECT_EQ(screen.keys[0].caption, u"X: 1234");
    EXPECT_TRUE(screen.keys[0].enabled);
    EXPECT_TRUE(screen.keys[0].latched);
    // An axis the layout does not use: its label only, and it cannot be picked.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(screen.keys[i].caption, Texts(160 + int(i)) + u":") << i;
        EXPECT_FALSE(screen.keys[i].enabled) << i;
        EXPECT_FALSE(screen.keys[i].latched) << i;
    }
    EXPECT_EQ(screen.Digits(), "1234");
    EXPECT_EQ(screen.selected, 0);
    page.Leave();
    EXPECT_FALSE(screen.controls);
}

TEST(LoggerPage, DigitStepsMoveTheCursorInsideTheGrid)
{
    GridCells cells;
    cells.dims = {20, 5, 0, 0};
    cells.records.insert({19, 0, 0, 0});
    Screen screen;
    CLoggerPage page(&cells, screen, Texts);
    // Off the page the keys do nothing.
    page.StepDigit(true);
    EXPECT_EQ(cells.cursor, (std::array<int32_t, 4>{0, 0, 0, 0}));

    page.Enter();
    EXPECT_EQ(screen.Digits(), "00");
    page.StepDigit(false); // 0 -> 9
    EXPECT_EQ(page.AxisValue(0), 9);
    page.SelectDigit(1);
    page.StepDigit(true); // 19, the last cell, which holds a record
    EXPECT_EQ(page.AxisValue(0), 19);
    EXPECT_TRUE(screen.holds);
    EXPECT_EQ(screen.keys[0].caption, u"X: 19");
    page.StepDigit(true); // 29 is clamped back to the grid
    EXPECT_EQ(page.AxisValue(0), 19);
    EXPECT_EQ(screen.Digits(), "19");

    // Axis Y has one digit: a second digit cannot be picked.
    page.SelectAxis(1);
    EXPECT_FALSE(screen.keys[0].latched);
    EXPECT_TRUE(screen.keys[1].latched);
    EXPECT_EQ(screen.Digits(), "0");
    page.SelectDigit(1);
    EXPECT_EQ(page.Digit(), 0);
    page.StepDigit(false); // 9 is clamped to 4
    EXPECT_EQ(cells.cursor, (std::array<int32_t, 4>{19, 4, 0, 0}));
    EXPECT_FALSE(screen.holds);
    EXPECT_EQ(screen.keys[1].caption, u"Y: 4");
}

TEST(LoggerPage, WithoutALoggerNoAxisCanBePicked)
{
    Screen screen;
    CLoggerPage page(nullptr, screen, Texts);
    page.Enter();
    for (const Key& k : screen.keys)
        EXPECT_FALSE(k.enabled);
    EXPECT_EQ(screen.Digits(), "");
    page.StepDigit(true);
    EXPECT_FALSE(page.CellHoldsRecord());
}

namespace
{
// What the page asks of what is kept on the PC, and the start it is given.
struct RecordingKeeper : IKeptLoggerCursor {
    Start start;
    std::vector<std::string> calls;
    LoggerPosition over{}, cursor{};
    LoggerMark mark;
    Start StartCursor(MeasuringFamily, const LoggerPosition& holds, ILoggerCellProbe&) override
    {
        calls.push_back("start");
        if (!start.kept)
            return {holds, holds, false, std::nullopt};
        return start;
    }
    bool KeepCursor(MeasuringFamily, const LoggerPosition& o, const LoggerPosition& c,
                    const LoggerMark& m) override
    {
        calls.push_back("keep");
        over = o, cursor = c, mark = m;
        return true;
    }
    void DropCursor(MeasuringFamily) override { calls.push_back("drop"); }
};

using Calls = std::vector<std::string>;
} // namespace

// The cursor against Init.ini: a reading stored off Init.ini's cursor keeps the cursor with that
// reading as its mark, before it goes out; the leaving stores the cursor and drops what was kept,
// or keeps it when Init.ini does not take it. A reading at Init.ini's own cursor keeps nothing.
TEST(LoggerPage, AReadingOffInitIniKeepsTheCursorUntilInitIniTakesIt)
{
    const std::vector<uint8_t> reading(64, 0x5A);
    const LoggerMark mark{{3, 0, 0, 0}, PrintOfRecord(reading.data(), reading.size())};
    const struct {
        const char* what;
        bool moves;     // the cursor moves from Init.ini's to cell 3 before the store
        bool initTakes; // at the leaving
        Calls calls;
        bool told;
    } cases[] = {
        {"off Init.ini's cursor, taken", true, true, {"start", "keep", "drop"}, false},
        {"off Init.ini's cursor, not taken", true, false, {"start", "keep", "keep"}, true},
        {"at Init.ini's cursor, taken", false, true, {"start"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridCells cells;
        cells.dims = {20, 0, 0, 0};
        Screen screen;
        RecordingKeeper keeper;
        CLoggerPage page(&cells, screen, Texts);
        page.StartCursor(&keeper, MeasuringFamily::Thickness);
        page.Enter(); // readings are stored on the logger page only
        if (c.moves) {
            LoggerPosition at{3, 0, 0, 0};
            cells.Seek(at);
        }
        page.BeforeStore(reading.data(), reading.size());
        cells.records.insert(cells.cursor);
        cells.initTakes = c.initTakes;
        EXPECT_EQ(page.StoreCursor(), !c.told);
        EXPECT_EQ(keeper.calls, c.calls);
        if (c.moves) {
            EXPECT_EQ(keeper.over, (LoggerPosition{0, 0, 0, 0}));
            EXPECT_EQ(keeper.cursor, (LoggerPosition{3, 0, 0, 0}));
            EXPECT_EQ(keeper.mark, mark);
        }
    }
}

// A cursor kept from an earlier screen: taken up as the logger page is first opened (whether it is
// this instrument's may take the operator's answer, and nobody answers while the screen is built for
// the remote peer), the screen goes on there and Init.ini takes it at once, or it stays kept, with its
// mark, until Init.ini takes it. A cursor only moved and not taken is kept with its own cell as its
// mark.
TEST(LoggerPage, AScreenStartsAtAKeptCursorAndAMovedOneIsKeptWithItsCell)
{
    const LoggerMark earlier{{3, 0, 0, 0}, {true, 64, 0x1234}};
    for (const bool initTakes : {true, false}) {
        SCOPED_TRACE(initTakes ? "Init.ini takes it" : "Init.ini does not take it");
        GridCells cells;
        cells.dims = {20, 0, 0, 0};
        cells.initTakes = initTakes;
        Screen screen;
        RecordingKeeper keeper;
        keeper.start = {{3, 0, 0, 0}, {0, 0, 0, 0}, true, earlier};
        CLoggerPage page(&cells, screen, Texts);
        page.StartCursor(&keeper, MeasuringFamily::Thickness);
        EXPECT_TRUE(keeper.calls.empty());
        EXPECT_EQ(cells.cursor, (LoggerPosition{0, 0, 0, 0}));
        page.Enter();
        page.Leave();
        page.Enter();
        EXPECT_EQ(cells.cursor, (LoggerPosition{3, 0, 0, 0}));
        EXPECT_EQ(page.AxisValue(0), 3);
        EXPECT_EQ(keeper.calls, initTakes ? (Calls{"start", "drop"}) : (Calls{"start"}));
        EXPECT_EQ(page.StoreCursor(), initTakes);
        if (!initTakes) {
            EXPECT_EQ(keeper.mark, earlier) << "the mark of the reading it was kept for";
            EXPECT_EQ(keeper.over, (LoggerPosition{0, 0, 0, 0}));
        }
    }
    GridCells cells;
    cells.dims = {20, 0, 0, 0};
    cells.records.insert({5, 0, 0, 0});
    cells.initTakes = false;
    Screen screen;
    RecordingKeeper keeper;
    CLoggerPage page(&cells, screen, Texts);
    page.StartCursor(&keeper, MeasuringFamily::Thickness);
    LoggerPosition at{5, 0, 0, 0};
    cells.Seek(at);
    EXPECT_FALSE(page.StoreCursor());
    EXPECT_EQ(keeper.mark.cell, at);
    EXPECT_EQ(keeper.mark.print, *cells.Print(at));
}
