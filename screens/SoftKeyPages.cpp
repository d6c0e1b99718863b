#include "screens/SoftKeyPages.h"

#include "model/ParamId.h"

#include <cmath>

namespace torvo
{

namespace
{
constexpr int32_t kCols4[] = {226, 370, 513, 657, 800};
constexpr int32_t kCols3[] = {226, 417, 608, 800};
constexpr int32_t kCols2[] = {226, 513, 800};
constexpr int32_t kRows[] = {434, 517, 600};

enum Grid { G4, G3, G2 };

SoftKeyRect Cell(Grid g, int col, int row)
{
    const int32_t* c = g == G4 ? kCols4 : g == G3 ? kCols3 : kCols2;
    return {c[col], kRows[row], c[col + 1], kRows[row + 1]};
}

SoftKeyRect Tall(Grid g, int col)
{
    const int32_t* c = g == G4 ? kCols4 : g == G3 ? kCols3 : kCols2;
    return {c[col], kRows[0], c[col + 1], kRows[2]};
}

// A key of a grid, numbered left to right, top row first.
SoftKeyRect At(Grid g, int k)
{
    const int cols = g == G4 ? 4 : g == G3 ? 3 : 2;
    return Cell(g, k % cols, k / cols);
}

SoftKey Page(int text, SoftKeyRect r, int target)
{
    SoftKey k{1, text, kKeyPage, 0, r, target, std::nullopt, 0};
    return k;
}
SoftKey Edit(int text, SoftKeyRect r, ParamId parameter)
{
    return {1, text, kKeyEdit, 0, r, -1, parameter, 0};
}
SoftKey Set(int text, SoftKeyRect r, ParamId parameter, float value)
{
    return {1, text, kKeySet, 0, r, -1, parameter, value};
}
SoftKey Do(int text, SoftKeyRect r, int kind)
{
    return {1, text, kind, 0, r, -1, std::nullopt, 0};
}

void BasicsPage(SoftKeyPage& p, int autoCalTarget)
{
    p.parent = 0;
    p.keys[0] = Edit(23, At(G3, 0), ParamId::Gain);         // Gain
    p.keys[1] = Edit(25, At(G3, 1), ParamId::USVelocity);   // US Velocity
    p.keys[2] = Edit(28, At(G3, 2), ParamId::Reject);       // Reject
    p.keys[3] = Edit(26, At(G3, 3), ParamId::Range);        // Range
    p.keys[4] = Edit(27, At(G3, 4), ParamId::DisplayDelay); // Display Delay
    p.keys[5] = Page(146, At(G3, 5), autoCalTarget);
}

bool Reduced(int variant)
{
    return variant == 2 || variant == 3;
}

void FlawPages(SoftKeyPageTable& t, const SoftKeyTableOptions& o)
{
    {
        SoftKeyPage& p = t[0];
        p.parent = -1;
        const int texts[] = {96, 97, 98, 99, 100, 71, 57, 101};
        for (int k = 0; k < 8; ++k)
            p.keys[static_cast<size_t>(k)] = Page(texts[k], At(G4, k), k + 1);
    }
    BasicsPage(t[kBasicsPage], kFlawTwoPointPage);
    {
        SoftKeyPage& p = t[2];
        p.parent = 0;
        if (Reduced(o.variant)) {
            // No pulser-mode keys on the reduced variants; the rest close up on two columns.
            p.keys[1] = Edit(22, At(G2, 0), ParamId::PRF);
            p.keys[2] = Edit(21, At(G2, 1), ParamId::PulseWidth);
            p.keys[4] = Edit(45, At(G2, 2), ParamId::FiringLevel);
            p.keys[5] = Edit(122, At(G2, 3), ParamId::PulseShape);
        } else {
            p.keys[0] = Set(46, At(G3, 0), ParamId::PulserMode, 0);
            p.keys[1] = Edit(22, At(G3, 1), ParamId::PRF);
            p.keys[2] = Edit(21, At(G3, 2), ParamId::PulseWidth);
            p.keys[3] = Set(47, At(G3, 3), ParamId::PulserMode, 1);
            p.keys[4] = Edit(45, At(G3, 4), ParamId::FiringLevel);
            p.keys[5] = Edit(122, At(G3, 5), ParamId::PulseShape);
        }
    }
    {
        SoftKeyPage& p = t[3];
        p.parent = 0;
        p.keys[0] = Set(46, At(G2, 0), ParamId::PulserMode, 0);
        p.keys[1] = Edit(24, At(G2, 1), ParamId::Filter);
        p.keys[2] = Set(47, At(G2, 2), ParamId::PulserMode, 1);
        p.keys[3] = Edit(113, At(G2, 3), ParamId::Display);
    }
    for (int gate = 0; gate < 2; ++gate) {
        SoftKeyPage& p = t[static_cast<size_t>(4 + gate)];
        const GateParamIds g = GateParams(gate);
        p.parent = 0;
        p.keys[0] = Set(129 + gate, At(G3, 0), g.onOff, 1);
        p.keys[1] = Edit(125 + gate, At(G3, 1), g.width);
        p.keys[2] = Edit(127 + gate, At(G3, 2), g.start);
        p.keys[3] = Set(131 + gate, At(G3, 3), g.onOff, 0);
        p.keys[4] = Edit(104 + gate, At(G3, 4), g.threshold);
        p.keys[5] = Do(106 + gate, At(G3, 5), gate == 0 ? kKeyDragGateA : kKeyDragGateB);
    }
    {
        SoftKeyPage& p = t[6];
        p.parent = 0;
        p.keys[0] = Edit(102, At(G2, 0), ParamId::AlarmSwitchA);
        p.keys[1] = Edit(110, At(G2, 1), ParamId::AlarmLogicA);
        p.keys[2] = Edit(103, At(G2, 2), ParamId::AlarmSwitchB);
        p.keys[3] = Edit(111, At(G2, 3), ParamId::AlarmLogicB);
    }
    {
        SoftKeyPage& p = t[7];
        p.parent = 0;
        p.keys[0] = Edit(23, At(G4, 0), ParamId::Gain);
        p.keys[1] = Edit(93, At(G4, 1), ParamId::Curve2);
        p.keys[2] = Edit(40, At(G4, 2), ParamId::DACMode);
        p.keys[3] = Edit(39, At(G4, 3), ParamId::DACPoints);
        p.keys[4] = Edit(92, At(G4, 4), ParamId::Curve1);
        p.keys[5] = Edit(94, At(G4, 5), ParamId::Curve3);
        p.keys[6] = Edit(o.imperial ? 77 : 62, At(G4, 6), ParamId::DBMM);
        p.keys[7] = Do(58, At(G4, 7), kKeyDgs);
    }
    {
        SoftKeyPage& p = t[8];
        p.parent = 0;
        p.keys[0] = Edit(36, At(G3, 0), ParamId::MeasValue);
        p.keys[1] = Edit(37, At(G3, 1), ParamId::MeasMode);
        p.keys[2] = Page(133, At(G3, 2), 9);
        p.keys[3] = Edit(38, At(G3, 3), ParamId::Angle);
        p.keys[4] = Edit(29, At(G3, 4), ParamId::ProbeDelay);
        p.keys[5] = Do(175, At(G3, 5), kKeyMisc);
    }
    {
        SoftKeyPage& p = t[9];
        p.parent = 8;
        p.keys[0] = Page(138, At(G2, 0), 10); // caption replaced by the K value when shown
        p.keys[1] = Do(136, At(G2, 1), kKeyApiEvaluate);
    }
    {
        SoftKeyPage& p = t[10];
        p.parent = 9;
        p.keys[0] = Edit(137, At(G2, 0), ParamId::APIDR);
        p.keys[1] = Do(135, At(G2, 1), kKeyApiDefine);
        p.keys[2] = Do(-1, {kCols2[0], kRows[1], kCols2[2], kRows[2]}, kKeyBlank);
    }
    {
        SoftKeyPage& p = t[11];
        p.parent = 0;
        p.keys[0] = Do(106, At(G3, 0), kKeyDragGateA);
        p.keys[1] = Edit(206, At(G3, 1), ParamId::S1);
        p.keys[2] = Do(151, At(G3, 2), kKeyTwoPointCalibration);
        p.keys[3] = Do(107, At(G3, 3), kKeyDragGateB);
        p.keys[4] = Edit(207, At(G3, 4), ParamId::S2);
        p.keys[5] = Do(-1, At(G3, 5), kKeyBlank);
    }
}

// Pages 4 (min/max) and 5 (logger) are shared by both stages of thickness and corrosion.
void MinMaxAndLoggerPages(SoftKeyPageTable& t)
{
    {
        SoftKeyPage& p = t[4];
        p.parent = 0;
        p.keys[0] = Do(147, {226, 434, 400, 517}, kKeyMinMaxStart);
        p.keys[1] = Do(148, {226, 517, 400, 600}, kKeyMinMaxEnd);
        p.frame = {400, 434, 800, 600};
    }
    {
        SoftKeyPage& p = t[5];
        p.parent = 0;
        for (int k = 0; k < 4; ++k)
            p.keys[static_cast<size_t>(k)] = Do(160 + k, At(G4, k), kKeyLoggerAxis0 + k);
        p.frame = {309, 517, 717, 600};
    }
}

void GaugePages(SoftKeyPageTable& t, const SoftKeyTableOptions& o)
{
    const bool corrosion = o.mode == MeasuringFamily::Corrosion;
    SoftKeyPage& root = t[0];
    root.parent = -1;
    if (o.stage == 1) {
        if (Reduced(o.variant)) {
            root.keys[0] = Page(145, Tall(G2, 0), 4);
            root.keys[2] = Do(156, Tall(G2, 1), kKeyDD);
        } else {
            root.keys[0] = Page(145, Tall(G3, 0), 4);
            root.keys[1] = Page(117, Tall(G3, 1), 5);
            root.keys[2] = Do(156, Tall(G3, 2), kKeyDD);
        }
        MinMaxAndLoggerPages(t);
        return;
    }
    root.keys[0] = Page(96, At(G4, 0), 1);
    root.keys[1] = Page(97, At(G4, 1), 2);
    root.keys[2] = Edit(144, At(G4, 2), ParamId::Display);
    root.keys[3] = Page(99, At(G4, 3), 3);
    if (o.variant == 2) {
        root.keys[4] = Page(145, At(G2, 2), 4);
        root.keys[6] = Page(101, At(G2, 3), 6);
    } else {
        root.keys[4] = Page(145, Cell(G3, 0, 1), 4);
        root.keys[5] = Page(117, Cell(G3, 1, 1), 5);
        root.keys[6] = Page(101, Cell(G3, 2, 1), 6);
    }
    BasicsPage(t[kBasicsPage], corrosion ? CorrosionAutoCalPage(o.multiEcho) : kCalibrationPage);
    {
        SoftKeyPage& p = t[2];
        p.parent = 0;
        p.keys[0] = Edit(22, At(G2, 0), ParamId::PRF);
        p.keys[1] = Edit(21, At(G2, 1), ParamId::PulseWidth);
        p.keys[2] = Edit(45, At(G2, 2), ParamId::FiringLevel);
        p.keys[3] = Edit(122, At(G2, 3), ParamId::PulseShape);
    }
    {
        SoftKeyPage& p = t[3];
        p.parent = 0;
        p.keys[0] = Edit(125, At(G2, 0), ParamId::aWidth);
        p.keys[1] = Edit(127, At(G2, 1), ParamId::aStart);
        p.keys[2] = Edit(104, At(G2, 2), ParamId::aThreshold);
        p.keys[3] = Do(106, At(G2, 3), kKeyDragGateA);
    }
    MinMaxAndLoggerPages(t);
    const SoftKeyRect setKey{657, 434, 800, 517};
    const SoftKeyRect calFrame{226, 434, 657, 517};
    if (!corrosion) {
        SoftKeyPage& p6 = t[6];
        p6.parent = 0;
        p6.keys[0] = Set(149, {226, 434, 513, 517}, ParamId::AutoDelay, 0);
        p6.keys[1] = Set(150, {226, 517, 513, 600}, ParamId::AutoDelay, 1);
        p6.frame = {513, 434, 800, 600};
        SoftKeyPage& p7 = t[7];
        p7.parent = 1;
        p7.keys[0] = Do(151, setKey, kKeyApplyCalibration);
        p7.frame = calFrame;
        return;
    }
    SoftKeyPage& p6 = t[6];
    p6.parent = 0;
    p6.keys[0] = Edit(25, At(G2, 0), ParamId::USVelocity);
    p6.keys[1] = Edit(29, At(G2, 1), ParamId::ProbeDelay);
    p6.keys[2] = Set(157, At(G2, 2), ParamId::Multiecho, 1);
    p6.keys[3] = Set(158, At(G2, 3), ParamId::Multiecho, 0);
    SoftKeyPage& p7 = t[7];
    p7.parent = 1;
    p7.keys[0] = Page(159, {226, 434, 800, 517}, 8);
    SoftKeyPage& p8 = t[8];
    p8.parent = 1;
    p8.keys[0] = Do(151, setKey, kKeyApplyCalibration);
    p8.keys[1] = Page(8, {657, 517, 800, 600}, 7);
    p8.frame = calFrame;
    SoftKeyPage& p9 = t[9];
    p9.parent = 1;
    p9.keys[0] = Do(151, setKey, kKeyApplyCalibration);
    p9.frame = calFrame;
}
} // namespace

SoftKeyPageTable BuildSoftKeyPageTable(const SoftKeyTableOptions& options)
{
    SoftKeyPageTable t{};
    for (int i = 0; i < kSoftKeyPageCount; ++i)
        t[static_cast<size_t>(i)].number = i;
    if (options.mode == MeasuringFamily::FlawDetection)
        FlawPages(t, options);
    else
        GaugePages(t, options);
    return t;
}

int CorrosionAutoCalPage(bool multiEcho)
{
    return multiEcho ? kCalibrationPage : kOnePointPage;
}

bool SoftKeyValueMatches(float keyValue, float paramValue)
{
    return std::fabs(keyValue - paramValue) < 0.0001f;
}

} // namespace torvo
