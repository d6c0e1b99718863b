/*
 * Forwards to CKamsel::CreateWithDefaults so callers get the model through IModelParts without
 * including CKamsel.
 */
#include "model/SetupModelFactory.h"

#include "model/CKamsel.h"

std::unique_ptr<IModelParts> MakeSetupModel(ModelServices& services, UnitSystem units, MeasuringFamily family,
                                            int rFamily, ModelBuild build)
{
    return CKamsel::CreateWithDefaults(services, units, family, rFamily, build);
}
