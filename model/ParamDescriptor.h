#pragma once
// What a catalogue definition hands to CKamselParam::Init. Init copies what it needs.
#include "model/ParamId.h"

#include <cstdint>
#include <string>
#include <vector>

struct ParamDescriptor {
    int send = 0; // every value change goes to ApplyParameterToInstrument
    ParamId id{};
    int32_t kind = 0; // 0 numeric, 1 list
    uint32_t nameTextId = 0;
    int32_t unitTextId = 0; // 0 or less: no unit
    float min = 0;
    float max = 0;
    std::vector<float> steps; // numeric: step sizes in the order the step button offers them
    int32_t decimals = 0;
    int32_t fineDecimals = 0;
    std::vector<std::u16string> items; // list: item texts in order
    int wrap = 0;
    int secondRange = 0;
    int enabled = 1;
    float threshold = 0;
    int16_t secondRangeStepIndex = 0;
    float defaultValue = 0; // list: item index
    int16_t defaultStepIndex = 0;
    std::string key;
};
