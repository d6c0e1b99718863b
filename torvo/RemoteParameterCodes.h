#pragma once
// Which instrument parameters the remote peer reads and sets, by their remote code, and how a value
// from the peer is conditioned before it is set.
#include "link/MeasuringFamily.h"
#include "model/ParamId.h"

#include <cstdint>
#include <optional>

namespace remote
{

enum class ValueRule {
    AsSent,
    Rounded,
    FlawOnly, // ignored unless the model is flaw detection
    FlawOnlyRounded,
    TenNanosecondSteps, // rounded to a whole multiple of 10
    NotInThickness,     // ignored while the model is thickness
};

struct ParameterCode {
    int16_t code;
    ParamId parameter;
    ValueRule rule;
};

inline constexpr int kParameterCodeCount = 24;
extern const ParameterCode kParameterCodes[kParameterCodeCount];

// The row for a code from the peer; none for codes outside the table.
const ParameterCode* FindByCode(int code);
// The remote code that reports parameter `number`; none for parameters the peer does not see.
std::optional<int16_t> CodeForParameter(int number);

// The value to set for a peer's request, or none when the request is ignored (the rule does not
// apply to the model's family, or the value is not a finite number).
std::optional<float> ConditionValue(const ParameterCode& row, MeasuringFamily family, float value);

} // namespace remote
