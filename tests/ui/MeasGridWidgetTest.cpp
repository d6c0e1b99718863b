// The readout panel widget: cells, captions, pages and the hidden panel.
#include "screens/ui/CMeasGrid.h"

#include "ControlsTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <map>

using namespace torvo;

namespace
{

struct FakeModel : IMeasGridModel {
    std::map<int, std::u16string> captions;
    float switchA = 0, switchB = 0;
    std::u16string GetCaption(int i) override { return captions.count(i) ? captions[i] : std::u16string(); }
    float GetParamValue(ParamId id) override
    {
        return id == ParamId::aSwitch ? switchA : id == ParamId::bSwitch ? switchB : 0.0f;
    }
};

int CountWhite(const QImage& img, const ClipRect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += QColor(img.pixel(x, y)) == QColor(Qt::white);
    return n;
}

} // namespace

TEST(MeasGridWidget, EmptyCellsWithBothGatesOff)
{
    controls_test::EnsureApp();
    FakeModel model;
    CMeasGrid grid;
    grid.SetModel(&model);
    grid.resize(300, 99);
    grid.show();
    grid.Show();
    EXPECT_EQ(grid.GetPage(), -1);
    EXPECT_EQ(grid.IsShowingValues(), 0);
    const QImage& img = grid.WorkImage();
    for (const ClipRect& c : grid.Layout().cells)
        EXPECT_EQ(CountWhite(img, c), 0);
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(149, 50)), QColor(Qt::white)); // the line between the columns
    EXPECT_EQ(QColor(img.pixel(100, 33)), QColor(Qt::white)); // the line between rows 1 and 2
    EXPECT_EQ(QColor(img.pixel(100, 97)), QColor(Qt::white)); // the bottom margin
}

TEST(MeasGridWidget, CaptionsOfThePageAreWrittenInsideTheirCells)
{
    controls_test::EnsureApp();
    FakeModel model;
    model.switchA = 1;
    model.captions = {
        {2, u"A%: 80"}, {3, u"a very long caption that cannot fit in one cell at all"}, {18, u"x"}};
    CMeasGrid grid;
    grid.SetModel(&model);
    grid.resize(300, 99);
    grid.show();
    grid.Show();
    EXPECT_EQ(grid.GetPage(), 0);
    EXPECT_EQ(grid.IsShowingValues(), 1);
    const QImage& img = grid.WorkImage();
    const auto& cells = grid.Layout().cells;
    EXPECT_GT(CountWhite(img, cells[0]), 10);
    EXPECT_GT(CountWhite(img, cells[1]), 10);
    EXPECT_EQ(CountWhite(img, cells[2]), 0); // caption 4 is empty
    EXPECT_GT(CountWhite(img, cells[5]), 0);
    // The long caption stays inside its cell: the black cell next to it gets nothing.
    EXPECT_EQ(CountWhite(img, cells[4]), 0);
    EXPECT_EQ(QColor(img.pixel(1, 40)), QColor(Qt::white));

    // Gate A off with gate B on: the next redraw moves to gate B's page.
    model.switchA = 0;
    model.switchB = 1;
    grid.Redraw();
    EXPECT_EQ(grid.GetPage(), 1);
    EXPECT_EQ(CountWhite(img, cells[0]), 0);
}

TEST(MeasGridWidget, HiddenPanelValidatesItsPageButDrawsNothing)
{
    controls_test::EnsureApp();
    FakeModel model;
    model.switchA = 1;
    model.switchB = 1;
    model.captions = {{2, u"shown"}, {8, u"other"}};
    CMeasGrid grid;
    grid.SetModel(&model);
    grid.resize(300, 99);
    grid.show();
    grid.Show();
    const QImage before = grid.WorkImage().copy();
    grid.hide();
    model.switchA = 0;
    grid.Redraw();
    EXPECT_EQ(grid.GetPage(), 1);
    EXPECT_EQ(grid.WorkImage(), before);

    grid.Hide(); // not enabled: the cells are emptied even while hidden
    EXPECT_EQ(CountWhite(grid.WorkImage(), grid.Layout().cells[0]), 0);
}

TEST(MeasGridWidget, NextPageStepsThroughTheGatePages)
{
    controls_test::EnsureApp();
    FakeModel model;
    model.switchA = 1;
    CMeasGrid grid;
    grid.SetModel(&model);
    grid.resize(300, 99);
    grid.Show();
    EXPECT_EQ(grid.NextPage(), 0); // only gate A: stays
    model.switchB = 1;
    EXPECT_EQ(grid.NextPage(), 1);
    EXPECT_EQ(grid.NextPage(), 2);
    EXPECT_EQ(grid.NextPage(), 0);
}
