#include "model/DacPointsAvailability.h"

namespace
{

// What the layout and the step allow before DBMM and TCG are considered.
enum class Rule { kMain, kDisabled };

struct Row {
    bool classic;
    int direction; // +1 up, -1 down, 0 set directly
    Rule gateOn;
    Rule gateOff;
};

// The classic panel offers the count only on the step that matches the gate: adding points after
// the gate came on, removing them after it went off. Everywhere else the main rule holds.
constexpr Row kRows[] = {
    {false, +1, Rule::kMain, Rule::kMain}, {true, +1, Rule::kMain, Rule::kDisabled},
    {false, -1, Rule::kMain, Rule::kMain}, {true, -1, Rule::kDisabled, Rule::kMain},
    {false, 0, Rule::kMain, Rule::kMain},  {true, 0, Rule::kMain, Rule::kMain},
};

} // namespace

DacPointsAvailability DacPointsAfterGateSwitch(bool classicLayout, int direction, bool gateOn, bool dbmmOff,
                                               bool tcg)
{
    const int step = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    Rule rule = Rule::kMain;
    for (const Row& row : kRows)
        if (row.classic == classicLayout && row.direction == step)
            rule = gateOn ? row.gateOn : row.gateOff;
    if (rule == Rule::kDisabled || !dbmmOff || tcg)
        return DacPointsAvailability::kDisabled;
    return gateOn ? DacPointsAvailability::kUpTo40 : DacPointsAvailability::kRemoveOnly;
}
