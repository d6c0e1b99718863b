#pragma once
// The readout panel's logic: cell layout for a client size, which captions each page shows and
// how the page follows the gate switches. The panel widget (screens/ui/CMeasGrid) draws it.
#include "model/ParamId.h"
#include "screens/AScanView.h"

#include <array>
#include <string>

namespace torvo
{

// What the readout panel asks of the parameter model.
class IMeasGridModel
{
  public:
    virtual ~IMeasGridModel() = default;
    // Caption i (0 to 19) of the last processed frame; empty when there is none.
    virtual std::u16string GetCaption(int i) = 0;
    // Param(id)->GetValue(); the panel reads the gate switches aSwitch and bSwitch.
    virtual float GetParamValue(ParamId id) = 0;
};

struct MeasGridLayout {
    int width = 0;
    int height = 0;
    int upperRows = 0; // e: the height of rows 1 and 2
    int lowerRow = 0;  // h: the height of row 3
    // Cells 0 to 2 top to bottom in the left column, 3 to 5 in the right one.
    std::array<ClipRect, 6> cells{};
};

MeasGridLayout ComputeMeasGridLayout(int width, int height);

// Caption number per page (0 gate A, 1 gate B, 2 both) and cell; -1 leaves the cell empty.
int MeasGridCaption(int page, int cell);

// The page the panel opens on, the page a redraw corrects to, and the page key's next page.
int MeasGridShowPage(bool gateA, bool gateB);
int MeasGridValidatePage(int page, bool gateA, bool gateB);
int MeasGridNextPage(int page, bool gateA, bool gateB);

} // namespace torvo
