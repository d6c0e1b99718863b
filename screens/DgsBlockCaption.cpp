/*
 * Picks the DGS block button's pictures and block names from three Range bands (below 200, below
 * 300, and the rest) and formats the probe correction as a signed dB value with one decimal.
 */
#include "screens/DgsBlockCaption.h"

#include "platform/NumberFormat.h"
#include "shell/AppFunctions.h"

#include <cmath>

namespace torvo
{

DgsBlockCaption MakeDgsBlockCaption(float range, float correctionDb, const std::u16string& dbText)
{
    DgsBlockCaption c;
    const char16_t* first = u"K1";
    const char16_t* second = u"K1";
    if (range < 200) {
        c.normalPicture = 181;
        c.disabledPicture = 186;
        first = second = u"K2";
    } else if (range < 300) {
        c.normalPicture = 182;
        c.disabledPicture = 188;
        second = u"K1(1,5)";
    } else {
        c.normalPicture = 183;
        c.disabledPicture = 187;
    }
    c.block = std::u16string(first) + u" \u0394V";
    c.variant = second;
    std::u16string value = u"0";
    // A correction under 0.09 dB in size, or one that is not finite, shows as 0. A positive value
    // gets a '+', and a negative one keeps its own minus.
    if (std::isfinite(correctionDb) && std::fabs(correctionDb) >= 0.09f) {
        const std::string f = FormatFixed(correctionDb, 1);
        value.assign(f.begin(), f.end());
        TrimDecimalZeros(value);
        if (correctionDb > 0)
            value.insert(value.begin(), u'+');
    }
    c.correction = u"= " + value + u" " + dbText;
    return c;
}

} // namespace torvo
