// The data-logger page without a window: a scripted grid of cells and a recording screen.
#include "screens/CLoggerPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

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
