#pragma once
// What the pages that edit the flaw-detection set-up outside its screen share: writing the current
// model back to the instrument's flaw-detection set-up file.
#include <cstdint>
#include <vector>

class CKamsel;
class IFileService;

inline constexpr char kFlawSetupFile[] = "KMSEL10.ini";

// Writes the model's set-up record without A-scan (the whole set-up, not only what a page shows)
// to the open instrument. False when the record could not be built or written.
bool SaveFlawSetup(CKamsel& model, IFileService& files);
