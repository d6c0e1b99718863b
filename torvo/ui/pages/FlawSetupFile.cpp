/*
 * Gathers a model's params, geometry and record, and replaces the instrument's flaw set-up file
 * with the built record.
 */
#include "torvo/ui/pages/FlawSetupFile.h"

#include "link/IFileService.h"
#include "model/IModelParts.h"
#include "model/ModelRecord.h"

FlawPageModel FlawPageModel::Of(IModelParts* model)
{
    if (!model)
        return {};
    return {&model->Params(), &model->Geometry(), &model->Record()};
}

bool SaveFlawSetup(ModelRecord& model, IFileService& files)
{
    std::vector<uint8_t> record;
    // An empty record counts as failure, so nothing replaces the file.
    if (model.BuildSetupRecord({}, 0, 0, &record, nullptr, 0) != 1 || record.empty())
        return false;
    return files.ReplaceInstrumentFile(kFlawSetupFile, record.data(), int32_t(record.size())) == 1;
}
