#pragma once
// The set-up model of the given circumstances with its defaults, for the tests of the windows and
// screens: they hold it as the windows do, through its parts and editing calls (all declared here).
#include "model/IModelParts.h"
#include "model/ModelBinding.h"
#include "model/ModelCurves.h"
#include "model/ModelDgs.h"
#include "model/ModelGates.h"
#include "model/ModelGeometry.h"
#include "model/ModelMeasurement.h"
#include "model/ModelParams.h"
#include "model/ModelRecord.h"
#include "model/SetupModelFactory.h"

#include <cstdint>
#include <memory>

inline std::unique_ptr<IModelParts> NewModel(ModelServices& services, uint32_t units, MeasuringFamily family,
                                             int rFamily = 0)
{
    return MakeSetupModel(services, UnitSystemFromFlag(units), family, rFamily);
}
