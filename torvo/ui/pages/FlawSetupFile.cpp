#include "torvo/ui/pages/FlawSetupFile.h"

#include "model/CKamsel.h"
#include "shell/IInstrumentAccess.h"

bool SaveFlawSetup(CKamsel& model, IInstrumentAccess& instrument)
{
    std::vector<uint8_t> record;
    if (model.Record().BuildSetupRecord({}, 0, 0, &record, nullptr, 0) != 1 || record.empty())
        return false;
    return instrument.ReplaceInstrumentFile(kFlawSetupFile, record);
}
