#pragma once
// Makes a set-up model of its own for those outside the model that need one (the record viewer's
// windows, tests, benchmarks). They hold it through its parts and editing calls; which class
// implements it stays inside the model.
#include "link/MeasuringFamily.h"
#include "link/UnitSystem.h"
#include "model/IModelParts.h"
#include "model/ModelBuild.h"

#include <cstdint>
#include <memory>

class ModelServices;

// A model with its default state for the given circumstances, built with the loading flag set so
// nothing reaches the instrument; the caller applies a stored set-up or pushes the state itself.
// `services` (not owned) outlives the model.
std::unique_ptr<IModelParts> MakeSetupModel(ModelServices& services, UnitSystem units, MeasuringFamily family,
                                            int rFamily, ModelBuild build = ModelBuild::Operating);
