// The viewer's splitter bar: drags with the mouse between a tree and a list, and proportional
// re-layout when the window changes size.
#include "viewer/ui/CSplitter.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using controls_test::AppFirst;

namespace
{

class SplitterBarTest : public ::testing::Test
{
  protected:
    SplitterBarTest()
    {
        window.resize(600, 400);
        tree = new QWidget(&window);
        list = new QWidget(&window);
        bar = new CSplitter(&window);
        // The main window's first layout: tree 0..200, a 3-pixel gap, list to the right edge.
        tree->setGeometry(0, 0, 200, 400);
        list->setGeometry(203, 0, 397, 400);
        window.show();
    }

    void Mouse(QEvent::Type type, int x, Qt::MouseButtons held = Qt::LeftButton)
    {
        const QPointF at(x, 5);
        QMouseEvent event(type, at, bar->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    }
    // Press at bar x 1, move to `x`, release there.
    void Drag(int x)
    {
        Mouse(QEvent::MouseButtonPress, 1);
        Mouse(QEvent::MouseMove, x);
        Mouse(QEvent::MouseButtonRelease, x, Qt::NoButton);
    }

    AppFirst app;
    QWidget window;
    QWidget* tree = nullptr;
    QWidget* list = nullptr;
    CSplitter* bar = nullptr;
};

TEST_F(SplitterBarTest, AttachPlacesTheBarInTheGap)
{
    EXPECT_EQ(bar->objectName(), QStringLiteral("VM2Splitter"));
    EXPECT_EQ(bar->cursor().shape(), Qt::SizeHorCursor);
    bar->AttachPanes(tree, list);
    EXPECT_EQ(bar->geometry(), QRect(200, 0, 3, 400));
}

TEST_F(SplitterBarTest, DragMovesBothPanesAndEndsWithTheBarBetweenThem)
{
    bar->AttachPanes(tree, list);
    Mouse(QEvent::MouseButtonPress, 1);
    EXPECT_TRUE(bar->IsDragging());
    EXPECT_FALSE(bar->IsBarShown()) << "the gap shows the parent while dragging";

    Mouse(QEvent::MouseMove, 51);
    EXPECT_EQ(tree->geometry(), QRect(0, 0, 250, 400));
    EXPECT_EQ(list->geometry(), QRect(253, 0, 347, 400));
    // Later moves are measured from where the bar was at the press, not from the last step.
    Mouse(QEvent::MouseMove, 31);
    EXPECT_EQ(tree->geometry(), QRect(0, 0, 230, 400));
    EXPECT_EQ(bar->geometry(), QRect(200, 0, 3, 400)) << "the bar itself stays put until the end";

    Mouse(QEvent::MouseButtonRelease, 31, Qt::NoButton);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_TRUE(bar->IsBarShown());
    EXPECT_EQ(bar->geometry(), QRect(230, 0, 3, 400));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(SplitterBarTest, FarDragsStopAtTheMinimumWidths)
{
    bar->AttachPanes(tree, list);
    Drag(-1000);
    EXPECT_EQ(tree->width(), 100);
    EXPECT_EQ(list->geometry(), QRect(103, 0, 497, 400));

    Drag(2000);
    EXPECT_EQ(list->width(), 100);
    EXPECT_EQ(list->geometry().right() + 1, 600);
    EXPECT_EQ(tree->width(), 497);
    EXPECT_EQ(bar->geometry(), QRect(497, 0, 3, 400));
}

TEST_F(SplitterBarTest, ClickWithoutMovingChangesNothing)
{
    bar->AttachPanes(tree, list);
    Drag(1);
    EXPECT_EQ(tree->geometry(), QRect(0, 0, 200, 400));
    EXPECT_EQ(list->geometry(), QRect(203, 0, 397, 400));
    EXPECT_EQ(bar->geometry(), QRect(200, 0, 3, 400));
    EXPECT_TRUE(bar->IsBarShown());
}

TEST_F(SplitterBarTest, MovesWithoutADragDoNothing)
{
    bar->AttachPanes(tree, list);
    Mouse(QEvent::MouseMove, 80, Qt::NoButton);
    EXPECT_EQ(tree->geometry(), QRect(0, 0, 200, 400));
    EXPECT_FALSE(bar->IsDragging());

    // A second press while a drag runs does not restart it from the new point.
    Mouse(QEvent::MouseButtonPress, 1);
    Mouse(QEvent::MouseButtonPress, 40);
    Mouse(QEvent::MouseMove, 41);
    EXPECT_EQ(tree->width(), 240);
    Mouse(QEvent::MouseButtonRelease, 41, Qt::NoButton);
}

TEST_F(SplitterBarTest, PressWithoutPanesStartsNoDrag)
{
    Mouse(QEvent::MouseButtonPress, 1);
    Mouse(QEvent::MouseMove, 60);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_TRUE(bar->IsBarShown());
    EXPECT_EQ(tree->geometry(), QRect(0, 0, 200, 400));
    Mouse(QEvent::MouseButtonRelease, 60, Qt::NoButton);
}

TEST_F(SplitterBarTest, LostReleaseEndsTheDragOnTheNextMove)
{
    bar->AttachPanes(tree, list);
    Mouse(QEvent::MouseButtonPress, 1);
    Mouse(QEvent::MouseMove, 21);
    // The button came up elsewhere; the next move arrives with no button held.
    Mouse(QEvent::MouseMove, 71, Qt::NoButton);
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_TRUE(bar->IsBarShown());
    EXPECT_EQ(tree->width(), 220);
    EXPECT_EQ(bar->geometry(), QRect(220, 0, 3, 400));
}

TEST_F(SplitterBarTest, ResizeKeepsTheTreesShare)
{
    bar->AttachPanes(tree, list);
    // Tree at a quarter: 150 of 600.
    Drag(-49);
    ASSERT_EQ(tree->width(), 150);

    window.resize(1200, 700);
    bar->Relayout();
    EXPECT_EQ(tree->geometry(), QRect(0, 0, 300, 700));
    EXPECT_EQ(bar->geometry(), QRect(300, 0, 3, 700));
    EXPECT_EQ(list->geometry(), QRect(303, 0, 897, 700));
}

} // namespace
