// Set-up records and snapshots from outside: the parser must accept or refuse any bytes without
// reading outside them, and what it accepts must apply to a model and come back as a record that
// is accepted again.
#include "model/CKamselModelStore.h"
#include "model/IModelParts.h"
#include "model/ModelRecord.h"
#include "model/ModelServices.h"
#include "model/SetupRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

// A model of the program's making with its defaults, nothing loading any more.
ModelRecord& NewModel(CKamselModelStore& store, ModelServices& services, UnitSystem units,
                      MeasuringFamily family)
{
    store.CreateModel(units, family, false);
    store.InitDefaults();
    services.SetLoading(false);
    return store.CurrentModel()->Record();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetupRecord::ParsedSnapshot snapshot;
    SetupRecord::ParseSnapshot(data, size, snapshot);

    // The unit byte picks the model's units, so most inputs get past the unit check.
    const UnitSystem units = UnitSystemFromFlag(size > 2 ? data[2] : 0);
    const MeasuringFamily family = FamilyFromNumber(int64_t(size % 3)).value();
    ModelServices services;
    CKamselModelStore first(services);
    ModelRecord& model = NewModel(first, services, units, family);
    const int applied =
        (size % 2) ? model.ApplyStoredSetup(data, size) : model.ApplySetupRecord(data, size, 1);
    if (applied != 0)
        return 0;

    std::vector<uint8_t> record;
    int32_t length = 0;
    model.BuildSetupRecord("", 0, 1, &record, &length, 1);
    CKamselModelStore second(services);
    if (NewModel(second, services, units, family).ApplySetupRecord(record.data(), record.size(), 1) != 0)
        std::abort(); // a record we wrote must be one we read
    return 0;
}
