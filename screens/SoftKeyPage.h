#pragma once
// The root soft-key page of the measurement screen for each family and stage: captions (language
// text numbers) and places of the eight keys. The other pages come with the soft-key pages.
#include <array>
#include <cstddef>

namespace torvo
{

struct SoftKeyPlace {
    int enabled = 0;
    int text = -1; // language text; negative = empty caption
    int left = 0, top = 0, right = 0, bottom = 0;
};

using SoftKeyRow = std::array<SoftKeyPlace, 8>;

// mode 0 flaw detection, 1 thickness, 2 corrosion; stage 0 calibration, 1 measurement; variant 2
// and 3 are the instrument's reduced hardware variants.
SoftKeyRow RootSoftKeys(int mode, int stage, bool variant2, bool variant3);

} // namespace torvo
