#pragma once
// What the pages that edit the flaw-detection set-up outside its screen share: writing the current
// model back to the instrument's flaw-detection set-up file.
#include <cstdint>
#include <vector>

class IFileService;
class IModelParts;
class ModelGeometry;
class ModelParams;
class ModelRecord;

inline constexpr char kFlawSetupFile[] = "KMSEL10.ini";

// The parts of the flaw-detection model that a page edits and writes back: all null while there is
// no model.
struct FlawPageModel {
    ModelParams* params = nullptr;
    ModelGeometry* geometry = nullptr;
    ModelRecord* record = nullptr;

    static FlawPageModel Of(IModelParts* model);
};

// Writes the model's set-up record without A-scan (the whole set-up, not only what a page shows)
// to the open instrument. False when the record could not be built or written.
bool SaveFlawSetup(ModelRecord& model, IFileService& files);
