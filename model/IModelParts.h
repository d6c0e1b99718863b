#pragma once
// The set-up model as a window that follows the current model sees it: its parts, the services it
// was made with, and its editing calls. A window takes from it the parts it uses; a class that is
// made for one model takes those parts (or IParamEditing) directly instead.
#include "model/IParamEditing.h"

class ModelBinding;
class ModelCurves;
class ModelDgs;
class ModelGates;
class ModelGeometry;
class ModelMeasurement;
class ModelParams;
class ModelRecord;
class ModelServices;

class IModelParts : public IParamEditing
{
  public:
    virtual ModelServices& Services() const = 0;

    virtual ModelParams& Params() = 0;
    virtual const ModelParams& Params() const = 0;
    virtual ModelCurves& Curves() = 0;
    virtual const ModelCurves& Curves() const = 0;
    virtual ModelDgs& Dgs() = 0;
    virtual const ModelDgs& Dgs() const = 0;
    virtual ModelGates& Gates() = 0;
    virtual const ModelGates& Gates() const = 0;
    virtual ModelGeometry& Geometry() = 0;
    virtual const ModelGeometry& Geometry() const = 0;
    virtual ModelMeasurement& Measurement() = 0;
    virtual const ModelMeasurement& Measurement() const = 0;
    virtual ModelRecord& Record() = 0;
    virtual const ModelRecord& Record() const = 0;
    virtual ModelBinding& Binding() = 0;
    virtual const ModelBinding& Binding() const = 0;
};
