// A record file as the post-processing plug-in opens it for its review window: any bytes on disk
// are read within the size cap or refused, and what is read goes on to the record interpreter as
// the window hands it over (units from byte 2, the view's kind from the first byte here).
#include "fuzz/FuzzTempFolder.h"
#include "model/ModelServices.h"
#include "model/SetupRecord.h"
#include "plugin/CKamselPP.h"
#include "plugin/RecordFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Input: the kind of view (its value modulo 3), then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string path = FuzzTempFolder("torvo-fuzz-record") + "/record.tfd";
    const size_t fileSize = size - 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(fileSize));
    std::vector<uint8_t> bytes{1};
    const RecordFile::Status status = RecordFile::Read(path, bytes);
    const RecordFile::Status expected = fileSize > RecordFile::kMaxSize      ? RecordFile::kOversize
                                        : fileSize < SetupRecord::kAScanSize ? RecordFile::kShort
                                                                             : RecordFile::kOk;
    if (status != expected || (status == RecordFile::kOk) != !bytes.empty() ||
        (status == RecordFile::kOk && !std::equal(bytes.begin(), bytes.end(), data + 1, data + size)))
        std::abort();
    if (status != RecordFile::kOk)
        return 0;

    RecordFile::Comment(bytes);
    ModelServices services;
    CKamselPP model(services, UnitSystemFromFlag(bytes[2]), FamilyFromNumber(data[0] % 3).value(), 0);
    if (model.LoadViewedRecord(bytes.data(), bytes.size()) != CKamselPP::kLoaded)
        return 0;
    float value = 0;
    std::u16string text;
    for (int item = -1; item <= CKamselPP::kLastMeasItem; ++item)
        model.EvaluateMeasValue(item, value, text);
    return 0;
}
