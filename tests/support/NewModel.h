#pragma once
// The set-up model of the given circumstances with its defaults, for the tests of the windows and
// screens: they hold it as the windows do, through its parts and editing calls.
#include "model/CKamsel.h"
#include "model/IModelParts.h"

#include <cstdint>
#include <memory>

inline std::unique_ptr<IModelParts> NewModel(ModelServices& services, uint32_t units, MeasuringFamily family,
                                             int rFamily = 0)
{
    return CKamsel::CreateWithDefaults(services, units, family, rFamily);
}
