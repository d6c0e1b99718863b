/*
 * Drives the eight-cell menu strip over a classic flaw-detection panel. SetUp builds a model,
 * binds five CParamControl slot controls to it and places the strip on the panel, and every
 * Message the strip emits is kept in `notices`. Tests click cells or call SetSelection, then check
 * the selection, the parameters bound in each slot against kCellPages, the notices and the drawn
 * pixels. SetUp leaves cell 0 selected with no notices recorded. TearDown unbinds the slots before
 * the panel that owns them is destroyed.
 */
#include "ControlsTestSupport.h"

#include "model/ui/CParamControl.h"
#include "screens/ui/CMenuControl.h"
#include "shell/CLDBReader.h"
#include "shell/WindowMessages.h"
#include "support/NewModel.h"
#include "support/TestLanguage.h"
#include "ui/WindowModelServices.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace controls_test;

namespace
{

// One Message from the strip, with its three arguments kept as received.
struct Notice {
    uint32_t code;
    quintptr wParam;
    qintptr lParam;
};

// The parameters each cell puts into the panel's five slot controls (-1: the slot stays empty).
constexpr std::array<std::array<int, 5>, 8> kCellPages = {{
    {4, 8, 7, 9, 10},
    {21, 5, 2, 32, 3},
    {4, 8, 6, 11, 10},
    {4, 14, 13, 15, 16},
    {4, 18, 17, 19, 20},
    {4, 8, 47, 48, -1},
    {4, 30, 13, 29, 33},
    {4, 26, 27, 12, 28},
}};

// The integer midpoint of the cell's rectangle; for example, left 150 and right 203 give x 176, so
// a click there hits only that cell.
QPoint CellCentre(const CMenuControl& strip, int cell)
{
    const torvo::ClipRect& c = strip.Cells()[size_t(cell)];
    return QPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2);
}

// The classic panel as far as the strip needs it: five slot controls bound to the model and the
// strip at its place, with every notice the strip sends kept.
class MenuStripTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_NO_FATAL_FAILURE(LoadProgramLanguage());
        // The classic layout is chosen before the model is created.
        services.SetClassicLayout(true);
        model = NewModel(services, 0, MeasuringFamily::FlawDetection, 0);
        current.model = model.get();
        panel = std::make_unique<QWidget>();
        panel->resize(640, 293);
        controls::ProvideEnvironment(*panel, &services.controls);
        for (int i = 0; i < ModelBinding::kSlotCount; ++i) {
            slotControls[size_t(i)] = new CParamControl(panel.get());
            // The slots stack down the right side, 40 pixels apart with ids from 1209; for
            // example, slot 4 sits at y 165 with id 1213.
            slotControls[size_t(i)]->Create(QRect(405, 5 + 40 * i, 230, 40), 1209 + i);
            // Binding each slot lets the model's binding put a page's parameters into it when a
            // cell is selected.
            model->Binding().SetSlotControl(slotControls[size_t(i)], i);
        }
        // The strip reads the model through `current`, so clearing current.model takes the model
        // away from it.
        strip = new CMenuControl(current, torvo::LanguageDb(), panel.get());
        strip->setGeometry(5, 215, 400, 28);
        QObject::connect(strip, &CMenuControl::Message, [this](uint32_t code, quintptr w, qintptr l) {
            notices.push_back({code, w, l});
        });
        panel->show();
        // Cell 0 is selected and its notice discarded, so every test starts with an empty
        // `notices`.
        strip->SetSelection(0);
        notices.clear();
    }
    void TearDown() override
    {
        // The slot controls are children of the panel and are deleted with it, so the binding is
        // cleared first to keep it from holding dangling pointers.
        for (int i = 0; i < ModelBinding::kSlotCount; ++i)
            model->Binding().SetSlotControl(nullptr, i);
        panel.reset();
        current.model = nullptr;
        model.reset();
    }
    // Checks that the binding's page is `cell` and that each slot holds the parameter kCellPages
    // names, or nullptr for -1.
    void ExpectPage(int cell)
    {
        EXPECT_EQ(model->Binding().GetCurrentPage(), cell);
        for (int i = 0; i < ModelBinding::kSlotCount; ++i) {
            const int n = kCellPages[size_t(cell)][size_t(i)];
            EXPECT_EQ(slotControls[size_t(i)]->Param(),
                      n < 0 ? nullptr : model->Params().Param(static_cast<ParamId>(n)))
                << "cell " << cell << " slot " << i;
        }
    }

    WindowModelServices services;
    CurrentModelSlot current;
    std::unique_ptr<IModelParts> model;
    std::unique_ptr<QWidget> panel;
    std::array<CParamControl*, ModelBinding::kSlotCount> slotControls{};
    CMenuControl* strip = nullptr;
    std::vector<Notice> notices;
};

TEST_F(MenuStripTest, CaptionsComeFromTheLanguageInCellOrder)
{
    const QStringList expected = {"BASICS", "PULSER", "RECEIVER", "GATE A",
                                  "GATE B", "ALARM",  "DAC/TCG",  "MEASURE"};
    EXPECT_EQ(strip->Captions(), expected);
    EXPECT_EQ(strip->focusPolicy(), Qt::NoFocus);
}

TEST_F(MenuStripTest, ClickOnEachCellShowsItsPageAndTellsTheParent)
{
    // Cell 0 comes last because it is already selected at the start, and clicking the selected
    // cell sends no notice.
    for (int cell : {1, 2, 3, 4, 5, 6, 7, 0}) {
        notices.clear();
        Click(*strip, CellCentre(*strip, cell));
        EXPECT_EQ(strip->GetSelection(), cell);
        ExpectPage(cell);
        ASSERT_EQ(notices.size(), 1u) << "cell " << cell;
        EXPECT_EQ(notices[0].code, WM_MENU_CELL_SELECTED);
        EXPECT_EQ(notices[0].wParam, 0u);
        EXPECT_EQ(notices[0].lParam, 0);
    }
}

TEST_F(MenuStripTest, ClickOnTheSelectedCellDoesNothingButSetSelectionRepeatsAll)
{
    Click(*strip, CellCentre(*strip, 6));
    notices.clear();
    // Unbinding a slot by hand shows whether the page is shown again.
    slotControls[1]->AttachParam(nullptr);
    const QImage before = strip->Buffer();

    // A second click on the selected cell sends nothing and does not rebind slot 1.
    Click(*strip, CellCentre(*strip, 6));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(slotControls[1]->Param(), nullptr);

    // SetSelection on the same cell sends the notice again and rebinds every slot, yet the drawing
    // is unchanged.
    strip->SetSelection(6);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, WM_MENU_CELL_SELECTED);
    ExpectPage(6);
    EXPECT_EQ(strip->Buffer(), before);
}

TEST_F(MenuStripTest, SelectionOutsideTheCellsIsIgnored)
{
    strip->SetSelection(3);
    notices.clear();
    // 8 is one past the last cell; -1 and 1000 are also outside the range.
    for (int cell : {8, -1, 1000})
        strip->SetSelection(cell);
    EXPECT_EQ(strip->GetSelection(), 3);
    EXPECT_TRUE(notices.empty());
    ExpectPage(3);
}

TEST_F(MenuStripTest, DisabledStripIgnoresClicks)
{
    strip->setEnabled(false);
    Click(*strip, CellCentre(*strip, 2));
    EXPECT_EQ(strip->GetSelection(), 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(MenuStripTest, SelectedCellIsAYellowToOliveGradientWithBlackText)
{
    strip->SetSelection(5);
    const QImage shown = Shown(*strip);
    const torvo::ClipRect& c = strip->Cells()[5];
    // The insets at the cell's left edge carry no caption ink, only the gradient.
    const QRgb top = Rgb(shown, c.left, c.top);
    const QRgb bottom = Rgb(shown, c.left, c.bottom - 1);
    EXPECT_GE(qRed(top), 0xF0);
    EXPECT_GE(qGreen(top), 0xF0);
    EXPECT_LE(qRed(bottom), 0xAC);
    EXPECT_GE(qRed(bottom), 0xA0);
    EXPECT_EQ(qBlue(bottom), 0);
    EXPECT_TRUE(HasColour(shown, 0xFF000000, QRect(c.left, c.top, c.right - c.left, c.bottom - c.top)));
    // Every other cell: yellow caption on black.
    const torvo::ClipRect& o = strip->Cells()[1];
    const QRect other(o.left, o.top, o.right - o.left, o.bottom - o.top);
    EXPECT_EQ(Rgb(shown, o.left, o.top), 0xFF000000u);
    EXPECT_EQ(Rgb(shown, o.left, o.bottom - 1), 0xFF000000u);
    EXPECT_TRUE(HasColour(shown, 0xFFFFFF00, other));
}

TEST_F(MenuStripTest, LongCaptionsStayInsideTheirCells)
{
    // 30-pixel cells cannot hold "RECEIVER" at 14 pixels: it is cut, never spilt or wrapped.
    strip->setGeometry(5, 215, 120, 28);
    strip->SetSelection(4);
    const QImage shown = Shown(*strip);
    for (int cell : {0, 1, 2, 3, 5, 6, 7}) {
        const torvo::ClipRect& c = strip->Cells()[size_t(cell)];
        const QRect insetLeft(c.left, c.top, 2, c.bottom - c.top);
        const QRect insetRight(c.right - 2, c.top, 2, c.bottom - c.top);
        // The two-pixel strips at each edge hold no black ink, while the cell as a whole holds
        // some.
        EXPECT_FALSE(InkBounds(shown, insetLeft, 0xFF000000).isValid()) << "cell " << cell;
        EXPECT_FALSE(InkBounds(shown, insetRight, 0xFF000000).isValid()) << "cell " << cell;
        EXPECT_TRUE(
            InkBounds(shown, QRect(c.left, c.top, c.right - c.left, c.bottom - c.top), 0xFF000000).isValid())
            << "cell " << cell << " shows nothing";
    }
}

TEST_F(MenuStripTest, ResizeKeepsTheSelectionAndRecomputesTheCells)
{
    strip->SetSelection(7);
    // After the resize, cell 7 spans x 150 to 203 and y 15 to 31, filling the bottom-right corner
    // of the new 203 by 31 buffer.
    strip->resize(203, 31);
    EXPECT_EQ(strip->GetSelection(), 7);
    EXPECT_EQ(strip->Buffer().size(), QSize(203, 31));
    const torvo::ClipRect& c = strip->Cells()[7];
    EXPECT_EQ(c.left, 150);
    EXPECT_EQ(c.right, 203);
    EXPECT_EQ(c.top, 15);
    EXPECT_EQ(c.bottom, 31);
    // The selected cell is still drawn selected, at its new place.
    EXPECT_EQ(qBlue(Rgb(Shown(*strip), 150, 15)), 0);
    EXPECT_GE(qRed(Rgb(Shown(*strip), 150, 15)), 0xF0);
}

TEST_F(MenuStripTest, WithoutAModelTheParentIsStillTold)
{
    // Without a model the strip still changes its selection and sends exactly one notice.
    current.model = nullptr;
    strip->SetSelection(2);
    EXPECT_EQ(strip->GetSelection(), 2);
    EXPECT_EQ(notices.size(), 1u);
    // The model is restored so TearDown can unbind the slots through it.
    current.model = model.get();
}

} // namespace
