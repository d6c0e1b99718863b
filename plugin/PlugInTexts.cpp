#include "plugin/PlugInTexts.h"

#include <algorithm>
#include <iterator>

namespace
{

struct Pair {
    int model;  // the operating program's number
    int plugIn; // the plug-in's number
};

// Sorted by the operating program's number. Only texts the shared model and catalogue show in a
// review window are listed; the others have no counterpart in the plug-in's file.
constexpr Pair kPairs[] = {
    {10, 9},    // mm
    {11, 10},   // m/s
    {13, 12},   // µs
    {14, 13},   // dB
    {15, 14},   // in
    {17, 16},   // in/ms
    {18, 17},   // Hz
    {19, 18},   // MHz
    {21, 20},   // Pulse Width
    {22, 21},   // PRF
    {23, 22},   // Gain
    {24, 23},   // Filter
    {25, 24},   // US Velocity
    {26, 25},   // Range
    {27, 26},   // Display Delay
    {28, 27},   // Reject
    {29, 28},   // Probe Delay
    {37, 36},   // Meas Mode
    {38, 37},   // Angle
    {39, 38},   // Rec (DAC points)
    {40, 39},   // DAC Mode
    {44, 43},   // ns
    {45, 44},   // Firing Level
    {46, 45},   // SINGLE
    {47, 46},   // DUAL
    {50, 49},   // FULL
    {51, 50},   // Positive
    {52, 51},   // Negative
    {53, 52},   // RF
    {54, 53},   // ON
    {55, 54},   // OFF
    {56, 55},   // TCG
    {57, 56},   // DAC
    {59, 58},   // PosHalf
    {60, 59},   // NegHalf
    {65, 65},   // Top
    {66, 66},   // Flank
    {67, 67},   // °
    {92, 110},  // Curve 1
    {93, 111},  // Curve 2
    {94, 112},  // Curve 3
    {110, 200}, // A Logic
    {111, 199}, // B Logic
    {112, 129}, // Mode (pulser)
    {113, 130}, // Rectification
    {122, 135}, // Shape
    {123, 136}, // Bipolar
    {124, 137}, // Unipolar
    {125, 138}, // A Width
    {126, 139}, // B Width
    {127, 140}, // A Start
    {128, 141}, // B Start
    {176, 83},  // < Threshold
    {192, 195}, // A Switch
    {193, 196}, // A Threshold
    {194, 197}, // B Threshold
    {195, 198}, // B Switch
};

} // namespace

int PlugInTexts::PlugInNumber(int n)
{
    const auto it = std::lower_bound(std::begin(kPairs), std::end(kPairs), n,
                                     [](const Pair& p, int v) { return p.model < v; });
    return it != std::end(kPairs) && it->model == n ? it->plugIn : -1;
}

const std::u16string& PlugInTexts::GetText(int n) const
{
    static const std::u16string kEmpty;
    const int own = PlugInNumber(n);
    return own < 0 ? kEmpty : m_language.GetText(own);
}
