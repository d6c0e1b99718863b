#include "torvo/ui/pages/FlawSetupFile.h"

#include "link/IFileService.h"
#include "model/CKamsel.h"

bool SaveFlawSetup(CKamsel& model, IFileService& files)
{
    std::vector<uint8_t> record;
    if (model.Record().BuildSetupRecord({}, 0, 0, &record, nullptr, 0) != 1 || record.empty())
        return false;
    return files.ReplaceInstrumentFile(kFlawSetupFile, record.data(), int32_t(record.size())) == 1;
}
