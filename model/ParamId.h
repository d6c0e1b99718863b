/*
 * Gives each instrument parameter a fixed number by expanding one X-macro list three ways: as the
 * enumerators of ParamId, as a count checked at compile time, and as a table of name strings.
 * Every expansion walks the same list in the same order. So a parameter's position in the list is
 * at once its enum value, its number in the record and the remote protocol, and the index of its
 * name. Number and ParamIdFromNumber convert between the number and the enum, and GateParams picks
 * the four parameters of gate A or gate B.
 */
#pragma once
// The names of the 53 instrument parameters, numbered as the set-up record and the remote peer
// number them. Each name is the parameter's key in the catalogue (ParamCatalogue); 49 is never
// defined. The list is written once; the enum and the name table both come from it.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

// Order is meaning here: Curve2 is 0, Gain is 4, aStart is 13 and S2 is 52, so moving, inserting
// or removing an entry renumbers every entry after it. Undefined49 takes a place in the list so
// that PDThickness, S1 and S2 keep 50, 51 and 52.
#define TORVO_PARAM_IDS(X)                                                                                   \
    X(Curve2)                                                                                                \
    X(Curve3)                                                                                                \
    X(PulseWidth)                                                                                            \
    X(PRF)                                                                                                   \
    X(Gain)                                                                                                  \
    X(PulserMode)                                                                                            \
    X(Filter)                                                                                                \
    X(USVelocity)                                                                                            \
    X(Range)                                                                                                 \
    X(DisplayDelay)                                                                                          \
    X(Reject)                                                                                                \
    X(Display)                                                                                               \
    X(ProbeDelay)                                                                                            \
    X(aStart)                                                                                                \
    X(aSwitch)                                                                                               \
    X(aWidth)                                                                                                \
    X(aThreshold)                                                                                            \
    X(bStart)                                                                                                \
    X(bSwitch)                                                                                               \
    X(bWidth)                                                                                                \
    X(bThreshold)                                                                                            \
    X(PulseShape)                                                                                            \
    X(AlarmSwitchA)                                                                                          \
    X(AlarmLogicA)                                                                                           \
    X(AlarmSwitchB)                                                                                          \
    X(AlarmLogicB)                                                                                           \
    X(MeasValue)                                                                                             \
    X(MeasMode)                                                                                              \
    X(Angle)                                                                                                 \
    X(DACPoints)                                                                                             \
    X(DACMode)                                                                                               \
    X(Curve1)                                                                                                \
    X(FiringLevel)                                                                                           \
    X(DBMM)                                                                                                  \
    X(APIDR)                                                                                                 \
    X(AutoDelay)                                                                                             \
    X(APIK)                                                                                                  \
    X(Multiecho)                                                                                             \
    X(UseThickness)                                                                                          \
    X(UseDiameter)                                                                                           \
    X(xVal)                                                                                                  \
    X(Thickness)                                                                                             \
    X(Diameter)                                                                                              \
    X(TransLoss)                                                                                             \
    X(MatAtten)                                                                                              \
    X(RefAtten)                                                                                              \
    X(DGSGain)                                                                                               \
    X(AlarmHelperA)                                                                                          \
    X(AlarmHelperB)                                                                                          \
    X(Undefined49)                                                                                           \
    X(PDThickness)                                                                                           \
    X(S1)                                                                                                    \
    X(S2)

// A scoped name cannot hide Qt's X11 `Display`, but GCC's -Wshadow reports it as if it did.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class ParamId : int {
// Each entry becomes an enumerator with no written value, so the values run 0, 1, 2, and so on in
// list order.
#define TORVO_PARAM_ID_ENUM(name) name,
    TORVO_PARAM_IDS(TORVO_PARAM_ID_ENUM)
#undef TORVO_PARAM_ID_ENUM
};
#pragma GCC diagnostic pop

#define TORVO_PARAM_ID_COUNT(name) +1
// Each entry expands to +1, so the list becomes 0 +1 +1 ... with one term per entry, 53 in all.
inline constexpr int kParamIdCount = 0 TORVO_PARAM_IDS(TORVO_PARAM_ID_COUNT);
#undef TORVO_PARAM_ID_COUNT
// Adding or dropping an entry fails the build here rather than silently shifting the count.
static_assert(kParamIdCount == 53, "the set-up record and the remote peer number 53 parameters");

// The parameter's number (its index in the model, the record and the remote protocol).
constexpr int Number(ParamId id)
{
    // The enumerator's value is its position in the list, e.g. 4 for Gain.
    return static_cast<int>(id);
}

// The parameter numbered n by the set-up record or the remote peer; none outside 0..52.
constexpr std::optional<ParamId> ParamIdFromNumber(int n)
{
    // This range check is what limits the result to listed parameters, because the cast below
    // would accept any int for this enum. For example, 53 and -1 give nullopt, while 49 gives
    // Undefined49.
    if (n < 0 || n >= kParamIdCount)
        return std::nullopt;
    return static_cast<ParamId>(n);
}

// The name as written in the list above, e.g. "aStart" for ParamId::aStart.
constexpr std::string_view ParamIdName(ParamId id)
{
    // Stringizing each entry builds the names in the same order as the enumerators, so an enum
    // value indexes its own name.
    constexpr std::string_view kNames[] = {
#define TORVO_PARAM_ID_NAME(name) #name,
        TORVO_PARAM_IDS(TORVO_PARAM_ID_NAME)
#undef TORVO_PARAM_ID_NAME
    };
    // Fails the build if the name table and the enum ever differ in length.
    static_assert(std::size(kNames) == kParamIdCount);
    // Takes the id's number as a direct index, so id must be one of the listed enumerators;
    // ParamId::Gain gives index 4 and "Gain".
    return kNames[static_cast<size_t>(Number(id))];
}

// The four parameters of a gate (0 A, 1 B).
struct GateParamIds {
    ParamId start;
    ParamId onOff;
    ParamId width;
    ParamId threshold;
};

// Only 0 selects gate A; every other value, 1 or otherwise, selects gate B.
constexpr GateParamIds GateParams(int gate)
{
    // The two sets line up member by member, so code written for one gate serves the other by
    // changing only the index, e.g. start is aStart or bStart.
    return gate == 0 ? GateParamIds{ParamId::aStart, ParamId::aSwitch, ParamId::aWidth, ParamId::aThreshold}
                     : GateParamIds{ParamId::bStart, ParamId::bSwitch, ParamId::bWidth, ParamId::bThreshold};
}
