#pragma once
// What the calibration-block reference button of the DGS view shows: the block for the current
// Range and the selected probe's correction.
#include <string>

namespace torvo
{

struct DgsBlockCaption {
    int normalPicture = 0; // picture resources of the button's two faces
    int disabledPicture = 0;
    std::u16string block;      // first line: block name, " " and the gain-difference sign
    std::u16string variant;    // second line: the block (with its size when it differs)
    std::u16string correction; // third line: "=" and the correction, e.g. "= +10 dB"
};

// `range` in mm, `correctionDb` the probe's correction, `dbText` the unit text ("dB").
DgsBlockCaption MakeDgsBlockCaption(float range, float correctionDb, const std::u16string& dbText);

} // namespace torvo
