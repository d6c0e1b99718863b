/*
 * Pure geometry for the splitter: BarBetween derives the bar from the two panes, Drag moves the
 * bar from where it was at the press, and Relayout rescales the panes when the window changes
 * size.
 */
#include "viewer/SplitterLayout.h"

#include "shell/AppFunctions.h"

#include <algorithm>

namespace torvo::viewer
{

PaneRect SplitterLayout::BarBetween(const PaneRect& left, const PaneRect& right)
{
    PaneRect bar;
    bar.left = left.right;
    bar.top = std::min(left.top, right.top);
    bar.right = right.left;
    bar.bottom = std::max(left.bottom, right.bottom);
    return bar;
}

SplitterLayout::DragResult SplitterLayout::Drag(const PaneRect& left, const PaneRect& right,
                                                const PaneRect& barAtPress, int pressX, int x)
{
    DragResult result;
    result.panes = {left, barAtPress, right};
    if (x == pressX)
        return result;

    const int shift = x - pressX;
    int newLeftRight = barAtPress.left + shift;  // right edge of the left pane
    int newRightLeft = barAtPress.right + shift; // left edge of the right pane

    // Example: left.left 0 and the bar at 150..154, dragged by -80, give a left edge of 70, which
    // is below 100. It becomes 100, and the right pane's left edge becomes 104.
    if (newLeftRight - left.left < kMinLeftWidth) {
        const int target = left.left + kMinLeftWidth;
        newRightLeft += target - newLeftRight;
        newLeftRight = target;
    }
    // The right minimum is applied second, so it wins: it may pull the bar back even below the
    // left minimum.
    if (right.right - newRightLeft < kMinRightWidth) {
        const int shortfall = kMinRightWidth - (right.right - newRightLeft);
        newLeftRight -= shortfall;
        newRightLeft = right.right - kMinRightWidth;
    }
    // Panes narrower than both minima together: the left pane gives way down to nothing.
    newLeftRight = std::max(newLeftRight, left.left);
    // Keeps the bar's right edge from ending up left of its left edge.
    newRightLeft = std::max(newRightLeft, newLeftRight);

    result.panes.left.right = newLeftRight;
    result.panes.right.left = newRightLeft;
    result.panes.bar.left = newLeftRight;
    result.panes.bar.right = newRightLeft;
    result.changed = true;
    return result;
}

SplitterLayout::Panes SplitterLayout::Relayout(int leftWidth, int barWidth, int rightWidth,
                                               const PaneRect& client)
{
    const double total = double(leftWidth) + double(barWidth) + double(rightWidth);
    // Example: widths 300, 4 and 496 give a share of 0.375, so a client running from 0 to 1000
    // gets a left pane 375 wide.
    const double share = total > 0 ? double(leftWidth) / total : 0.5;
    const int newLeftWidth = RoundHalfAway(client.Width() * share);

    Panes p;
    p.left = {client.left, client.top, newLeftWidth, client.bottom};
    if (p.left.right < p.left.left)
        p.left.right = p.left.left;
    // A negative barWidth counts as 0, and the max below keeps the right pane from getting a
    // negative width.
    p.bar = {newLeftWidth, 0, newLeftWidth + std::max(barWidth, 0), client.bottom};
    p.right = {p.bar.right, client.top, std::max(client.right, p.bar.right), client.bottom};
    return p;
}

} // namespace torvo::viewer
