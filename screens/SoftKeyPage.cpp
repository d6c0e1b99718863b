#include "screens/SoftKeyPage.h"

namespace torvo
{

namespace
{
constexpr int kCols4[] = {226, 370, 513, 657, 800};
constexpr int kCols3[] = {226, 417, 608, 800};
constexpr int kCols2[] = {226, 513, 800};
constexpr int kRows[] = {434, 517, 600};

SoftKeyPlace Key(int text, const int* cols, int col, int row, bool tall = false)
{
    return {1, text, cols[col], kRows[tall ? 0 : row], cols[col + 1], kRows[tall ? 2 : row + 1]};
}
} // namespace

SoftKeyRow RootSoftKeys(int mode, int stage, bool variant2, bool variant3)
{
    SoftKeyRow keys{};
    if (mode == 0) {
        // Basics, Pulser, Receiver, Gate A / Gate B, Alarm, DAC, Measure.
        const int texts[] = {96, 97, 98, 99, 100, 71, 57, 101};
        for (int k = 0; k < 8; ++k)
            keys[static_cast<size_t>(k)] = Key(texts[k], kCols4, k % 4, k / 4);
        return keys;
    }
    if (stage == 1) {
        // Min/Max, Data Logger, DD as tall keys.
        if (variant2 || variant3) {
            keys[0] = Key(145, kCols2, 0, 0, true);
            keys[2] = Key(156, kCols2, 1, 0, true);
        } else {
            keys[0] = Key(145, kCols3, 0, 0, true);
            keys[1] = Key(117, kCols3, 1, 0, true);
            keys[2] = Key(156, kCols3, 2, 0, true);
        }
        return keys;
    }
    // Calibration: Basics, Pulser, Rectify, Gate A on top; Min/Max, Data Logger, Measure below.
    keys[0] = Key(96, kCols4, 0, 0);
    keys[1] = Key(97, kCols4, 1, 0);
    keys[2] = Key(144, kCols4, 2, 0);
    keys[3] = Key(99, kCols4, 3, 0);
    if (variant2) {
        keys[4] = Key(145, kCols2, 0, 1);
        keys[6] = Key(101, kCols2, 1, 1);
    } else {
        keys[4] = Key(145, kCols3, 0, 1);
        keys[5] = Key(117, kCols3, 1, 1);
        keys[6] = Key(101, kCols3, 2, 1);
    }
    return keys;
}

} // namespace torvo
