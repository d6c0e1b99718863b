#include "torvo/ui/pages/FlawSetupFile.h"

#include "model/IModelParts.h"
#include "model/ModelRecord.h"
#include "shell/IInstrumentAccess.h"

FlawPageModel FlawPageModel::Of(IModelParts* model)
{
    if (!model)
        return {};
    return {&model->Params(), &model->Geometry(), &model->Record()};
}

bool SaveFlawSetup(ModelRecord& model, IInstrumentAccess& instrument)
{
    std::vector<uint8_t> record;
    if (model.BuildSetupRecord({}, 0, 0, &record, nullptr, 0) != 1 || record.empty())
        return false;
    return instrument.ReplaceInstrumentFile(kFlawSetupFile, record);
}
