#pragma once
// The definitions of parameters 0..52 (49 is never defined), held as one table of rows in the
// order in which a new model defines them. A row applies when all of its conditions hold; for
// each parameter the first applying row is used, and a parameter without one stays undefined.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "model/ParamDescriptor.h"
#include "model/ParamId.h"

#include <array>
#include <cstdint>
#include <span>

class CKamselParam;
class ITextSource;
class ModelServices;

// The model's parameters, indexed by their number.
using ParamArray = std::array<CKamselParam, kParamIdCount>;

namespace ParamCatalogue
{

// The circumstances the definitions branch on.
struct Conditions {
    UnitSystem units = UnitSystem::Metric;
    MeasuringFamily model = MeasuringFamily::FlawDetection;
    bool rFamily = false;
    bool variant2 = false;
    bool variant3 = false;
    bool classic = false; // the classic panel is the measuring view
    bool plugIn = false;  // the record viewer's build: no instrument, fewer parameters
};

// Condition bits of a row.
enum When : uint32_t {
    kAny = 0,
    kMetric = 1u << 0,
    kImperial = 1u << 1,
    kFlaw = 1u << 2,      // flaw detection
    kThickness = 1u << 3, // thickness or corrosion
    kCorrosion = 1u << 4, // corrosion
    kRFamily = 1u << 5,
    kNotRFamily = 1u << 6,
    kVariant23 = 1u << 7, // hardware variant 2 or 3
    kVariant2 = 1u << 8,
    kClassic = 1u << 9,
    kNotClassic = 1u << 10,
    kPlugIn = 1u << 11,
    kNotPlugIn = 1u << 12,
};

// Limits that are not fixed numbers.
enum class Limit : uint8_t {
    kFixed,
    kRangeMin,  // the larger of USVelocity / 8000 and the row's number
    kRangeMax,  // the smaller of 3.5 x USVelocity and the row's number
    kAWidthMax, // the max of aWidth as that parameter holds it
};

// A list item: a fixed text followed by a language text (either may be absent).
struct Item {
    const char16_t* text = u"";
    int textId = 0;
};

// A row's parameter name is the parameter's key.
struct Row {
    ParamId id{};
    uint32_t when = kAny;
    int32_t kind = 0; // 0 numeric, 1 list
    uint32_t name = 0;
    int32_t unit = 0;
    float min = 0;
    float max = 0;
    Limit minRule = Limit::kFixed;
    Limit maxRule = Limit::kFixed;
    int32_t decimals = 0;
    std::span<const float> steps{};
    int16_t defaultStep = 0;
    std::span<const Item> items{};
    std::array<float, 3> defaults{}; // by model 0, 1, 2
    bool secondRange = false;
    float threshold = 0;
    int32_t fineDecimals = 0;
    int16_t secondRangeStep = 0;
    bool signedDisplay = false; // switched on right after Init
};

std::span<const Row> Rows();

// Parameters that push every value change to the instrument.
bool Sends(ParamId id);
// Enabled state at definition.
bool EnabledAtDefinition(ParamId id, bool classic);

// The condition bits that hold under c.
uint32_t ConditionBits(const Conditions& c);

// The values that a stored set-up of these units, family and edition can hold for `id`: the
// widest limits of every row that may apply to it, whatever the instrument's variant or the screen
// layout, widened by the limits that the running model sets itself (RF thresholds, the gain and
// point limits of a load). A list's are its item indexes. `defined` false: no row defines `id`.
struct StorableRange {
    float min = 0;
    float max = 0;
    bool defined = false;
};
StorableRange StorableValues(ParamId id, UnitSystem units, MeasuringFamily model, bool rFamily);

// Fills d from row r. `params` gives the already defined parameters that computed limits read;
// `texts` the language texts of list items.
void Describe(const Row& r, const Conditions& c, const ParamArray& params, const ITextSource& texts,
              ParamDescriptor& d);

// Binds every parameter of `params` to `services`, then defines each for c, in definition order:
// Init of each, then signed display where the row asks for it.
void DefineAll(ParamArray& params, const Conditions& c, const ModelServices& services);

} // namespace ParamCatalogue
