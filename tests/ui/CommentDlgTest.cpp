#include "ControlsTestSupport.h"

#include "shell/ui/CCommentDlg.h"
#include "shell/ui/CommentRender.h"
#include "shell/ui/ControlEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <gtest/gtest.h>

using namespace controls;
using namespace controls_test;

namespace
{

constexpr QRgb kFace = 0xFFE4F0FF, kNavy = 0xFF000080;

QFont NoticeFont()
{
    return MakeFont(QString(), 11.0f, kFontBold);
}

TEST(CommentRender, SizeIsTextPlusMarginsAndTheFrameIsInset)
{
    EnsureApp();
    const QFontMetricsF fm = Metrics(NoticeFont());
    const int lineHeight = int(std::ceil(fm.height()));
    // An empty text still gets the frame, 50 wide and a line plus 30 high.
    const QImage empty = RenderComment(QString(), NoticeFont());
    EXPECT_EQ(empty.size(), QSize(50, lineHeight + 30));
    const QString text = "Weld inspection, 12 mm plate";
    const QImage img = RenderComment(text, NoticeFont());
    EXPECT_EQ(img.size(), QSize(int(std::ceil(fm.horizontalAdvance(text))) + 50, lineHeight + 30));
    const int w = img.width(), h = img.height();
    // Frame: 1-pixel navy lines at 4 from every edge, face outside and inside them.
    for (auto [x, y] : {std::pair{4, 4},
                        {w - 5, 4},
                        {4, h - 5},
                        {w - 5, h - 5},
                        {w / 2, 4},
                        {w / 2, h - 5},
                        {4, h / 2},
                        {w - 5, h / 2}})
        EXPECT_EQ(Rgb(img, x, y), kNavy) << x << "," << y;
    for (auto [x, y] :
         {std::pair{3, 3}, {0, 0}, {w - 4, h / 2}, {5, 5}, {w - 6, h - 6}, {w / 2, 3}, {w / 2, h - 4}})
        EXPECT_EQ(Rgb(img, x, y), kFace) << x << "," << y;
    // The line is centred both ways.
    const QRect ink = InkBounds(img, QRect(5, 5, w - 10, h - 10), kFace);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(HasColour(img, kNavy, ink));
    EXPECT_NEAR(ink.center().x(), w / 2.0, 3.0);
    EXPECT_NEAR(ink.center().y(), h / 2.0, 4.0);
    EXPECT_LE(ink.height(), fm.height() + 1);
}

TEST(CommentPlacement, CentredOnTheOwnerEvenOffScreen)
{
    EXPECT_EQ(CCommentDlg::CentredOn(QRect(100, 100, 400, 300), QSize(150, 45)), QRect(225, 228, 150, 45));
    EXPECT_EQ(CCommentDlg::CentredOn(QRect(-50, -20, 60, 40), QSize(150, 45)), QRect(-95, -22, 150, 45));
}

class CommentDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        owner.setGeometry(200, 150, 400, 300);
        owner.show();
    }
    AppFirst app;
    QWidget owner;
};

// Lines one under the other: the widest sets the width, each adds a line of height.
TEST(CommentRender, SeveralLinesStackAndTheWidestSetsTheWidth)
{
    EnsureApp();
    const QFontMetricsF fm = Metrics(NoticeFont());
    const int lineHeight = int(std::ceil(fm.height()));
    const QString first = "Set-up not stored on the instrument:", second = "it is kept";
    const QImage img = RenderComment(first + "\n" + second, NoticeFont());
    EXPECT_EQ(img.size(), QSize(int(std::ceil(fm.horizontalAdvance(first))) + 50, 2 * lineHeight + 30));
    const QRect ink = InkBounds(img, QRect(5, 5, img.width() - 10, img.height() - 10), kFace);
    EXPECT_GT(ink.height(), lineHeight);
}

// Moved up or down from the centre by the least that clears every rectangle to keep clear, and
// only within the owner.
TEST(CommentPlacement, MovesTheLeastThatClearsWhatItMustLeaveVisible)
{
    const QRect owner(100, 100, 640, 480);
    const QSize size(300, 47);
    const QRect centred = CCommentDlg::CentredOn(owner, size);
    EXPECT_EQ(CCommentDlg::PlacedOn(owner, size, {}), centred);
    EXPECT_EQ(CCommentDlg::PlacedOn(owner, size, {QRect(100, 100, 640, 50)}), centred); // not in its way
    // A caption band across the centre, 20 high: the nearest place clear of it is below or above.
    const QRect band(150, 330, 540, 20);
    const QRect placed = CCommentDlg::PlacedOn(owner, size, {band});
    EXPECT_FALSE(placed.intersects(band));
    EXPECT_EQ(std::abs(placed.y() - centred.y()),
              std::min(std::abs(band.bottom() + 1 - centred.y()), std::abs(centred.bottom() + 1 - band.y())));
    // Nowhere within the owner is clear: centred.
    EXPECT_EQ(CCommentDlg::PlacedOn(owner, size, {owner}), centred);
}

TEST_F(CommentDlgTest, ShowsCentredDisabledAndClosesItselfWhenItsTimerEnds)
{
    CCommentDlg notice;
    notice.owner = &owner;
    notice.text = "Loaded";
    notice.Create();
    EXPECT_EQ(notice.CloseInterval(), 4000);
    EXPECT_TRUE(notice.TimerRunning());
    EXPECT_TRUE(notice.IsUp());
    EXPECT_FALSE(notice.isEnabled());
    EXPECT_TRUE(notice.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(notice.size(), notice.Picture().size());
    EXPECT_EQ(notice.geometry().center(),
              CCommentDlg::CentredOn(owner.frameGeometry(), notice.size()).center());
    EXPECT_EQ(Rgb(Shown(notice), 4, 4), kNavy);

    // The same object again, with new text and a short delay.
    notice.SetCloseInterval(20);
    notice.text = "Loaded again, longer text";
    const QSize before = notice.size();
    notice.Create();
    EXPECT_GT(notice.width(), before.width());
    ASSERT_TRUE(WaitUntil([&] { return !notice.IsUp(); }, 2000));
    EXPECT_FALSE(notice.TimerRunning());
    EXPECT_TRUE(notice.Picture().isNull());
}

TEST_F(CommentDlgTest, ClosedEarlyByItsOwnerStopsTheTimer)
{
    CCommentDlg notice(&owner, "Bye");
    ASSERT_TRUE(notice.IsUp());
    notice.Destroy();
    EXPECT_FALSE(notice.IsUp());
    EXPECT_FALSE(notice.TimerRunning());
}

// A modal box over the owner, coming before the line or after it: the line never lies over it. Where
// the owner leaves room beside the box it moves there; where it does not, it waits hidden and shows
// its full time once the box has gone.
TEST_F(CommentDlgTest, ALineNeverLiesOverAModalBox)
{
    const struct {
        const char* what;
        QRect box;     // on the screen
        bool boxFirst; // the box is up before the line is told
        bool held;
    } cases[] = {
        {"small box, line told after it", QRect(330, 270, 140, 60), true, false},
        {"small box, line told before it", QRect(330, 270, 140, 60), false, false},
        {"box over the whole owner, after", QRect(180, 130, 440, 340), true, true},
        {"box over the whole owner, before", QRect(180, 130, 440, 340), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog box(&owner);
        box.setWindowModality(Qt::WindowModal);
        CCommentDlg notice;
        notice.owner = &owner;
        notice.text = "Reading not confirmed by the instrument: settled at the next connection";
        const auto showBox = [&] {
            box.setGeometry(c.box);
            box.show();
        };
        if (c.boxFirst)
            showBox();
        notice.Create();
        if (!c.boxFirst)
            showBox();
        // The box is placed once it is up: the notice follows on the next turn of the loop.
        ASSERT_TRUE(WaitUntil(
            [&] { return notice.IsHeld() || !notice.geometry().intersects(box.frameGeometry()); }, 2000));
        EXPECT_EQ(notice.IsHeld(), c.held);
        EXPECT_EQ(notice.IsUp(), !c.held);
        if (notice.IsUp()) {
            EXPECT_FALSE(notice.geometry().intersects(box.frameGeometry()));
        }
        EXPECT_EQ(notice.TimerRunning(), !c.held) << "a held line does not run out unseen";
        box.hide();
        ASSERT_TRUE(WaitUntil([&] { return notice.IsUp(); }, 2000))
            << "the line comes back once the box goes";
        EXPECT_TRUE(notice.TimerRunning());
        EXPECT_FALSE(notice.IsHeld());
    }
}

} // namespace

// A line the operator must read stays up past its delay until they press a key or a button of the
// pointer, which still reaches the window it was meant for; a key within a moment of the line
// coming up was under way before it was read and leaves it up.
TEST_F(CommentDlgTest, ALineToBeReadStaysUntilAKeyOrAClickWhichGoesOnToItsWindow)
{
    class Counting : public QObject
    {
      public:
        using QObject::QObject;
        int presses = 0;

      protected:
        bool eventFilter(QObject*, QEvent* e) override
        {
            presses += e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress;
            return false;
        }
    };
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "key");
        Counting counting;
        owner.installEventFilter(&counting);
        const auto press = [&] {
            if (click) {
                QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), owner.mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&owner, &e);
            } else {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
                QApplication::sendEvent(&owner, &e);
            }
        };
        CCommentDlg notice;
        notice.owner = &owner;
        notice.text = "Reading cut short at the last connection: not stored on the instrument, measure again";
        notice.untilAcknowledged = true;
        notice.SetCloseInterval(20);
        notice.Create();
        press();
        EXPECT_TRUE(notice.IsUp()) << "closed by input given as it came up";
        QElapsedTimer waited;
        waited.start();
        WaitUntil([&] { return waited.hasExpired(400); }, 2000);
        EXPECT_TRUE(notice.IsUp()) << "closed itself";
        EXPECT_FALSE(notice.TimerRunning());
        press();
        EXPECT_FALSE(notice.IsUp());
        EXPECT_EQ(counting.presses, 2) << "the input did not reach its window";
        owner.removeEventFilter(&counting);
    }
}
