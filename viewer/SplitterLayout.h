#pragma once
// Where the viewer's splitter bar and its two panes go: while the bar is dragged and when the main
// window changes size. Rectangles are in the parent's client coordinates, right and bottom
// exclusive, so a width is right - left.

namespace torvo::viewer
{

struct PaneRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PaneRect&) const = default;
};

class SplitterLayout
{
  public:
    static constexpr int kMinLeftWidth = 100;
    static constexpr int kMinRightWidth = 100;

    // The bar fills the gap between the panes and spans both of them vertically.
    static PaneRect BarBetween(const PaneRect& left, const PaneRect& right);

    struct Panes {
        PaneRect left;
        PaneRect bar;
        PaneRect right;
    };

    // The panes after the bar, remembered at `barAtPress` when the button went down at bar x
    // `pressX`, has been dragged to bar x `x`. `changed` is false when x equals pressX, with the
    // panes as given. Each pane keeps its minimum width, the right one first; when the two minima
    // do not fit, the left pane gives way but never gets a negative width. `bar` is the moved bar.
    struct DragResult {
        Panes panes;
        bool changed = false;
    };
    static DragResult Drag(const PaneRect& left, const PaneRect& right, const PaneRect& barAtPress,
                           int pressX, int x);

    // Panes and bar laid out over `client` so that the left pane keeps its share of the three
    // widths; the bar keeps its width. No minima here: the main window keeps itself wide enough.
    // Widths that add up to nothing give the left pane half; a client narrower than the bar leaves
    // the right pane empty rather than negative.
    static Panes Relayout(int leftWidth, int barWidth, int rightWidth, const PaneRect& client);
};

} // namespace torvo::viewer
